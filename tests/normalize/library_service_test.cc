#include "normalize/library_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "normalize/baseline_lookup.h"
#include "support/http_stub.h"

namespace pinloom {
namespace {

const BaselineMatch k_match{"Package_SO", "MSOP-10_3x3mm_P0.5mm", "padvault-stdlib"};
const char* const k_drawing_path = "/fp/export/svg/Package_SO/MSOP-10_3x3mm_P0.5mm";

TEST(LibraryDrawingFetch, WithoutMatchThereIsNothingToAsk) {
  int requests = 0;
  const HttpGetFn get = [&requests](const std::string&) -> Result<HttpResponse> {
    ++requests;
    return HttpResponse{200, std::string(500, 'x')};
  };
  EXPECT_FALSE(library_drawing_fetch("http://base", std::nullopt, get));
  EXPECT_EQ(requests, 0);
}

TEST(LibraryDrawingFetch, KeepsOnlyAWholeOkAnswerLongEnoughToBeADrawing) {
  const struct {
    const char* what;
    Result<HttpResponse> answer;
    bool kept;
  } cases[] = {
      {"100 bytes is a drawing", HttpResponse{200, std::string(100, 'x')}, true},
      {"99 bytes is an error page", HttpResponse{200, std::string(99, 'x')}, false},
      {"not found", HttpResponse{404, std::string(500, 'x')}, false},
      {"server error", HttpResponse{500, std::string(500, 'x')}, false},
      {"created is not ok", HttpResponse{201, std::string(500, 'x')}, false},
      {"transport failure", fail("Timeout was reached"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    const HttpGetFn get = [&](const std::string& url) {
      asked.push_back(url);
      return c.answer;
    };
    const LibraryDrawingFetch fetch = library_drawing_fetch("http://base", k_match, get);
    ASSERT_TRUE(fetch);
    EXPECT_TRUE(asked.empty()) << "nothing is asked before the drawing is wanted";

    const std::optional<std::string> drawing = fetch();

    EXPECT_EQ(asked, std::vector<std::string>{std::string("http://base") + k_drawing_path});
    ASSERT_EQ(drawing.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(*drawing, c.answer->body);
    }
  }
}

// The production fetch through a real connection: a drawing is read whole into
// memory, so its size is capped, and a body past the cap or a service that is
// gone is a failed request like any other.
TEST(LibraryDrawingFetch, RealRequestThroughTheLoopbackService) {
  HttpStub stub;
  ASSERT_NE(stub.port(), 0) << stub.error();
  const struct {
    const char* name;
    std::size_t size;
    bool kept;
  } cases[] = {
      {"exactly the cap", k_max_http_body, true},
      {"one byte over", k_max_http_body + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    body.resize(c.size - 7, ' ');
    body += "</svg>\n";
    stub.set_route(k_drawing_path, 200, body);
    const std::size_t requests_before = stub.paths().size();

    const std::optional<std::string> drawing = library_drawing_fetch(stub.url(), k_match)();

    ASSERT_EQ(stub.paths().size(), requests_before + 1);
    EXPECT_EQ(stub.paths().back(), k_drawing_path);
    ASSERT_EQ(drawing.has_value(), c.kept);
    if (c.kept) {
      EXPECT_TRUE(*drawing == body);  // not EXPECT_EQ: a failure would print 32 MiB
    }
  }

  std::string closed_url;
  {
    HttpStub gone;
    ASSERT_NE(gone.port(), 0) << gone.error();
    closed_url = gone.url();
  }
  EXPECT_FALSE(library_drawing_fetch(closed_url, k_match)());
}

}  // namespace
}  // namespace pinloom
