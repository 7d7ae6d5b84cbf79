#include "cli/batch_report.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/wait.h>
#include <variant>

#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "platform/json_io.h"
#include "platform/text.h"

namespace pinloom {

std::string signal_name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(sig);
  }
}

// The message of the last "ERROR:" line in `err`, or "".
static std::string last_error_line(std::string_view err) {
  static constexpr std::string_view k_tag = "ERROR: ";
  std::string found;
  while (!err.empty()) {
    const auto end = err.find('\n');
    const std::string_view line = err.substr(0, end);
    if (line.substr(0, k_tag.size()) == k_tag) found = std::string(line.substr(k_tag.size()));
    if (end == std::string_view::npos) break;
    err.remove_prefix(end + 1);
  }
  return found;
}

// What the result document tells a person to do about a chip that is not ok.
static std::string next_step_from(const ResultDoc& doc) {
  for (const Hint& hint : doc.hints) {
    if (const auto* alternate = std::get_if<TryAlternatePdf>(&hint); alternate && !alternate->candidates.empty()) {
      std::string step = "try --pdf " + path_display(alternate->candidates.front());
      if (alternate->candidates.size() > 1) step += " (" + std::to_string(alternate->candidates.size() - 1) + " more)";
      return step;
    }
    if (const auto* review = std::get_if<HumanReview>(&hint)) {
      return review->notes.empty() ? review->reason : review->reason + ": " + review->notes;
    }
  }
  if (doc.status == Status::needs_better_pdf) return "no other PDF in the chip directory \u2014 find the datasheet";
  return doc.summary;
}

std::optional<ChipOutcome> judge_child(const ChildEnd& end) {
  const bool exited = WIFEXITED(end.wait_status);
  const int code = exited ? WEXITSTATUS(end.wait_status) : -1;
  const bool signalled = WIFSIGNALED(end.wait_status);

  ChipOutcome outcome;
  outcome.directory = end.directory;
  outcome.seconds = end.seconds;
  if (exited) outcome.exit_code = code;
  if (signalled) outcome.signal = WTERMSIG(end.wait_status);

  // A document the child did not write speaks for it only as a cache hit:
  // after a failure before the run began, it is an earlier run's.
  const int ok_status = exit_status(Status::ok);
  const bool reused = end.doc && !end.doc_written && code == ok_status && end.doc->status == Status::ok &&
                      end.doc->exit_code == ok_status;
  if (end.doc && (end.doc_written || reused)) {
    outcome.status = end.doc->status;
    outcome.cached = reused;
    outcome.summary = end.doc->summary;
    outcome.result_document = end.result_path;
    if (outcome.status != Status::ok) outcome.next_step = next_step_from(*end.doc);
    return outcome;
  }
  if (end.stopped_by_us) return std::nullopt;

  outcome.status = Status::unrecoverable;
  const std::string error = last_error_line(end.err);
  if (exited) {
    const std::string status = "exit status " + std::to_string(code);
    outcome.summary = error.empty() ? "pinloom extract ended with " + status + " and no result document"
                                    : error + " (no result document; " + status + ")";
  } else {
    const std::string how = signalled ? "signal " + std::to_string(WTERMSIG(end.wait_status))
                                      : "wait status " + std::to_string(end.wait_status);
    outcome.summary = "pinloom extract was killed by " + how + " (no result document)";
  }
  outcome.next_step = error.empty() ? outcome.summary : error;
  return outcome;
}

ChipOutcome failed_chip(const std::string& directory, std::string summary) {
  ChipOutcome outcome;
  outcome.directory = directory;
  outcome.summary = std::move(summary);
  outcome.next_step = outcome.summary;
  return outcome;
}

std::string summary_record(const ChipOutcome& outcome) {
  using ordered_json = nlohmann::ordered_json;
  ordered_json record;
  record["directory"] = outcome.directory;
  record["status"] = status_text(outcome.status);
  record["exit_code"] = outcome.exit_code ? ordered_json(*outcome.exit_code) : ordered_json(nullptr);
  record["signal"] = outcome.signal ? ordered_json(*outcome.signal) : ordered_json(nullptr);
  record["cached"] = outcome.cached;
  record["seconds"] = std::round(outcome.seconds * 1000.0) / 1000.0;
  record["summary"] = outcome.summary;
  record["result_document"] =
      outcome.result_document ? ordered_json(outcome.result_document->string()) : ordered_json(nullptr);
  return to_compact_json(record);
}

void BatchCounts::add(const ChipOutcome& outcome) {
  ++by_status[static_cast<std::size_t>(outcome.status)];
  if (outcome.cached) ++cached;
}

int batch_exit_status(const BatchCounts& counts) {
  // The worst outcome of any chip.
  for (Status status : {Status::unrecoverable, Status::needs_better_pdf}) {
    if (counts.by_status[static_cast<std::size_t>(status)] > 0) return exit_status(status);
  }
  return exit_status(Status::ok);
}

std::optional<double> estimate_remaining(std::size_t waiting, const std::vector<double>& running_seconds,
                                         std::optional<double> mean_run, unsigned jobs) {
  if (!mean_run) return std::nullopt;
  double work = static_cast<double>(waiting) * *mean_run;
  double longest = 0;
  for (double seconds : running_seconds) {
    const double left = std::max(*mean_run - seconds, 0.0);
    work += left;
    longest = std::max(longest, left);
  }
  // No slot finishes the longest running chip sooner.
  return std::max(work / std::max(jobs, 1u), longest);
}

static std::string minutes(double seconds) { return elapsed_text(std::llround(std::max(seconds, 0.0))); }

std::string progress_text(const BatchCounts& counts, std::size_t total, std::size_t running, double elapsed,
                          std::optional<double> remaining) {
  std::string text = "[" + std::to_string(counts.done()) + "/" + std::to_string(total) + "]";
  for (Status status : {Status::ok, Status::needs_better_pdf, Status::unrecoverable}) {
    text += std::string(" ") + status_text(status) + " " +
            std::to_string(counts.by_status[static_cast<std::size_t>(status)]) + " \u00b7";
  }
  text += " " + std::to_string(running) + " running \u00b7 " + minutes(elapsed) + " elapsed \u00b7 ";
  text += remaining ? "about " + minutes(*remaining) + " left" : "estimating the rest";
  return text;
}

std::string chip_line(const ChipOutcome& outcome, std::size_t done, std::size_t total) {
  return "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + outcome.directory + " " +
         status_text(outcome.status) + " (" + minutes(outcome.seconds) + (outcome.cached ? ", cached" : "") +
         "): " + outcome.summary;
}

// Characters, not bytes, so that a name with accents lines up too.
static std::size_t text_width(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

static std::string padded(const std::string& text, std::size_t width) {
  const std::size_t have = text_width(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

std::vector<std::string> attention_table(const std::vector<ChipOutcome>& outcomes) {
  // Names as the console will show them, so that the columns line up there.
  std::vector<std::pair<std::string, const ChipOutcome*>> rows;
  std::size_t name_width = 0;
  for (const auto& outcome : outcomes) {
    if (outcome.status == Status::ok) continue;
    rows.emplace_back(display_text(outcome.directory), &outcome);
    name_width = std::max(name_width, text_width(rows.back().first));
  }
  std::vector<std::string> lines;
  if (rows.empty()) return lines;
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second->directory < b.second->directory; });
  lines.push_back("chips that need a better PDF or a person (" + std::to_string(rows.size()) + "):");
  const std::size_t status_width = std::string_view(status_text(Status::needs_better_pdf)).size();
  for (const auto& [name, row] : rows) {
    lines.push_back("  " + padded(name, name_width) + "  " + padded(status_text(row->status), status_width) + "  " +
                    row->next_step);
  }
  return lines;
}

}  // namespace pinloom
