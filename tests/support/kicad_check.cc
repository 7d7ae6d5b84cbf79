#include "support/kicad_check.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/json_io.h"
#include "support/run_program.h"

namespace pinloom {

namespace {

const char* k_reader = R"PY(
import json, sys, pcbnew
fp = pcbnew.FootprintLoad(sys.argv[1], sys.argv[2])
if fp is None:
    print("null")
    sys.exit(0)
mm = pcbnew.ToMM
def xy(p): return [mm(p.x), mm(p.y)]
pad_shapes = {pcbnew.PAD_SHAPE_RECT: "rect", pcbnew.PAD_SHAPE_ROUNDRECT: "roundrect",
              pcbnew.PAD_SHAPE_CIRCLE: "circle", pcbnew.PAD_SHAPE_OVAL: "oval"}
layers = (("F.Cu", pcbnew.F_Cu), ("B.Cu", pcbnew.B_Cu), ("F.Paste", pcbnew.F_Paste),
          ("B.Paste", pcbnew.B_Paste), ("F.Mask", pcbnew.F_Mask), ("B.Mask", pcbnew.B_Mask))
pads = []
for p in fp.Pads():
    w, h = mm(p.GetSize().x), mm(p.GetSize().y)
    if round(p.GetOrientationDegrees()) % 180 == 90: w, h = h, w
    pads.append(dict(number=p.GetNumber(), at=xy(p.GetPosition()), size=[w, h],
                     shape=pad_shapes.get(p.GetShape(), str(p.GetShape())),
                     thru_hole=p.GetAttribute() == pcbnew.PAD_ATTRIB_PTH, drill=mm(p.GetDrillSize().x),
                     layers=[n for n, l in layers if p.IsOnLayer(l)],
                     paste_ratio=p.GetLocalSolderPasteMarginRatio(), rratio=p.GetRoundRectRadiusRatio()))
kinds = {pcbnew.SHAPE_T_SEGMENT: "segment", pcbnew.SHAPE_T_RECT: "rect", pcbnew.SHAPE_T_CIRCLE: "circle",
         pcbnew.SHAPE_T_ARC: "arc", pcbnew.SHAPE_T_POLY: "poly"}
graphics, texts = [], []
for d in fp.GraphicalItems():
    if d.GetClass() == "MTEXT":
        texts.append(dict(kind="user", text=d.GetText(), layer=d.GetLayerName(), at=xy(d.GetPosition())))
        continue
    graphics.append(dict(kind=kinds.get(d.GetShape(), "other"), layer=d.GetLayerName(), start=xy(d.GetStart()),
                         end=xy(d.GetEnd()), width=mm(d.GetWidth()), filled=d.IsFilled()))
for kind, t in (("reference", fp.Reference()), ("value", fp.Value())):
    texts.append(dict(kind=kind, text=t.GetText(), layer=t.GetLayerName(), at=xy(t.GetPosition())))
attrs = fp.GetAttributes()
print(json.dumps(dict(name=str(fp.GetFPID().GetLibItemName()), description=fp.GetDescription(),
                      tags=fp.GetKeywords(), smd=bool(attrs & pcbnew.FP_SMD),
                      through_hole=bool(attrs & pcbnew.FP_THROUGH_HOLE), pads=pads, graphics=graphics,
                      texts=texts)))
)PY";

struct Rect {
  double l, t, r, b;
};

Rect pad_rect(const nlohmann::json& pad) {
  const double x = pad["at"][0], y = pad["at"][1], w = pad["size"][0], h = pad["size"][1];
  return Rect{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
}

double point_to_rect(double x, double y, const Rect& r) {
  return std::hypot(std::max({r.l - x, 0.0, x - r.r}), std::max({r.t - y, 0.0, y - r.b}));
}

double point_to_segment(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double len2 = dx * dx + dy * dy;
  const double u = len2 == 0 ? 0 : std::clamp(((px - x1) * dx + (py - y1) * dy) / len2, 0.0, 1.0);
  return std::hypot(px - (x1 + u * dx), py - (y1 + u * dy));
}

// Distance between the segment and the rectangle; 0 when they touch.
double segment_to_rect(double x1, double y1, double x2, double y2, const Rect& r) {
  // Sample-free: a segment meets an axis-aligned rectangle when clipping it
  // to the rectangle leaves something (Liang-Barsky).
  double lo = 0, hi = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x1 - r.l, r.r - x1, y1 - r.t, r.b - y1};
  bool meets = true;
  for (int i = 0; i < 4 && meets; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) meets = false;
    } else {
      const double t = q[i] / p[i];
      if (p[i] < 0) lo = std::max(lo, t);
      else hi = std::min(hi, t);
      if (lo > hi) meets = false;
    }
  }
  if (meets) return 0;
  double d = std::min(point_to_rect(x1, y1, r), point_to_rect(x2, y2, r));
  for (const auto& [cx, cy] : {std::pair{r.l, r.t}, {r.r, r.t}, {r.r, r.b}, {r.l, r.b}})
    d = std::min(d, point_to_segment(cx, cy, x1, y1, x2, y2));
  return d;
}

bool on_grid(double v) { return std::fabs(v * 100 - std::round(v * 100)) < 1e-6; }

}  // namespace

nlohmann::json read_with_kicad(const std::filesystem::path& kicad_mod) {
  const std::string file = kicad_mod.filename().string();
  const std::string name = file.substr(0, file.size() - std::string(".kicad_mod").size());
  auto run = run_program({"/usr/bin/python3", "-c", k_reader, kicad_mod.parent_path().string(), name});
  if (run.status != 0) return nullptr;
  // pcbnew may print its own notes first; the answer is the last line.
  std::string text = run.out;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const auto last = text.rfind('\n');
  auto parsed = parse_json(last == std::string::npos ? text : text.substr(last + 1));
  return parsed ? *parsed : nlohmann::json();
}

std::string pad_differences(const nlohmann::json& kicad_pads, const nlohmann::json& json_pads) {
  std::multimap<std::string, const nlohmann::json*> want;
  for (const auto& pad : json_pads) want.emplace(pad["number"].get<std::string>(), &pad);
  std::string out;
  if (kicad_pads.size() != json_pads.size())
    out += "KiCad has " + std::to_string(kicad_pads.size()) + " pads, the JSON " +
           std::to_string(json_pads.size()) + "; ";
  for (const auto& pad : kicad_pads) {
    const std::string number = pad["number"];
    auto it = want.find(number);
    if (it == want.end()) {
      out += "pad " + number + " not in the JSON; ";
      continue;
    }
    const nlohmann::json& other = *it->second;
    want.erase(it);
    for (int i = 0; i < 2; ++i) {
      if (std::fabs(pad["at"][i].get<double>() - other["at"][i].get<double>()) > 0.001 ||
          std::fabs(pad["size"][i].get<double>() - other["size"][i].get<double>()) > 0.001) {
        out += "pad " + number + " at " + pad["at"].dump() + " size " + pad["size"].dump() + " vs " +
               other["at"].dump() + " " + other["size"].dump() + "; ";
        break;
      }
    }
  }
  return out;
}

std::vector<std::string> layout_faults(const nlohmann::json& footprint, double courtyard_excess) {
  std::vector<std::string> faults;
  std::vector<Rect> pads;
  for (const auto& pad : footprint["pads"]) pads.push_back(pad_rect(pad));

  bool have_courtyard = false;
  Rect courtyard{1e9, 1e9, -1e9, -1e9};
  Rect fab{1e9, 1e9, -1e9, -1e9};
  auto extend = [](Rect& box, const nlohmann::json& p) {
    box = Rect{std::min(box.l, p[0].get<double>()), std::min(box.t, p[1].get<double>()),
               std::max(box.r, p[0].get<double>()), std::max(box.b, p[1].get<double>())};
  };
  for (const auto& g : footprint["graphics"]) {
    const std::string layer = g["layer"], kind = g["kind"];
    const double x1 = g["start"][0], y1 = g["start"][1], x2 = g["end"][0], y2 = g["end"][1];
    const double half_width = g["width"].get<double>() / 2;
    if (layer == "F.Courtyard") {
      have_courtyard = true;
      extend(courtyard, g["start"]);
      extend(courtyard, g["end"]);
      if (!on_grid(x1) || !on_grid(y1) || !on_grid(x2) || !on_grid(y2))
        faults.push_back("courtyard off the 0.01 mm grid: " + g.dump());
    } else if (layer == "F.Fab" && kind == "segment") {
      extend(fab, g["start"]);
      extend(fab, g["end"]);
    } else if (layer == "F.Silkscreen") {
      for (std::size_t i = 0; i < pads.size(); ++i) {
        double gap = 0;
        if (kind == "segment") {
          gap = segment_to_rect(x1, y1, x2, y2, pads[i]) - half_width;
        } else if (kind == "circle") {
          gap = point_to_rect(x1, y1, pads[i]) - std::hypot(x2 - x1, y2 - y1) - half_width;
        } else {
          faults.push_back("unexpected silkscreen " + kind);
          break;
        }
        if (gap < 0.2 - 1e-6)
          faults.push_back("silkscreen " + g.dump() + " " + std::to_string(gap) + " mm from pad " +
                           footprint["pads"][i]["number"].get<std::string>());
      }
    }
  }
  if (!have_courtyard) {
    faults.push_back("no courtyard");
    return faults;
  }
  auto check_margin = [&](const Rect& inner, const std::string& what) {
    const double margins[] = {inner.l - courtyard.l, inner.t - courtyard.t, courtyard.r - inner.r,
                              courtyard.b - inner.b};
    for (double m : margins) {
      if (m < courtyard_excess - 1e-6) faults.push_back("courtyard closer than the excess to " + what);
    }
  };
  Rect all = fab;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    check_margin(pads[i], "pad " + footprint["pads"][i]["number"].get<std::string>());
    all = Rect{std::min(all.l, pads[i].l), std::min(all.t, pads[i].t), std::max(all.r, pads[i].r),
               std::max(all.b, pads[i].b)};
  }
  check_margin(fab, "the fabrication outline");
  const double slack[] = {all.l - courtyard.l, all.t - courtyard.t, courtyard.r - all.r, courtyard.b - all.b};
  for (double s : slack) {
    if (s > courtyard_excess + 0.01 + 1e-6) faults.push_back("courtyard wider than pads and body need");
  }
  return faults;
}

}  // namespace pinloom
