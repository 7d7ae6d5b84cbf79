// The families, spellings and standard bodies the package resolver knows.
// Names and dimensions follow the KiCad library conventions and the JEDEC
// outlines its footprints are generated from (MS-012/013 SOIC, MO-153 TSSOP,
// MO-187 MSOP, MO-150 SSOP, MS-026 LQFP/TQFP, MO-220 QFN).

#include "normalize/package_query.h"

#include <cmath>

namespace pinloom {

const std::vector<FamilySpec>& family_specs() {
  static const std::vector<FamilySpec> specs = {
      {"so", Layout::dual_row, {"Package_SO"}, {"SOIC", "SO", "SOP", "HSOP", "HTSOP"}, false, 1.27},
      {"tssop", Layout::dual_row, {"Package_SO"}, {"TSSOP", "HTSSOP", "ETSSOP"}, false, 0.65},
      {"ssop", Layout::dual_row, {"Package_SO"}, {"SSOP", "QSOP"}, false, 0.65},
      {"msop", Layout::dual_row, {"Package_SO"}, {"MSOP", "VSSOP", "HVSSOP", "TSSOP"}, false, 0.0},
      {"tsop", Layout::dual_row, {"Package_SO"}, {"TSOP", "TSOP-I", "TSOP-II"}, false, 0.0},
      {"qfn", Layout::quad, {"Package_DFN_QFN", "Package_CSP"},
       {"QFN", "VQFN", "WQFN", "UQFN", "TQFN", "HVQFN", "UFQFPN", "MLF", "MLPQ", "LFCSP", "LFCSP-VQ"}, true, 0.5},
      {"dfn", Layout::dual_row, {"Package_DFN_QFN", "Package_SON"},
       {"DFN", "WDFN", "UDFN", "VDFN", "TDFN", "SON", "WSON", "VSON", "USON", "HVSON", "HUSON", "X2SON", "Texas_X2SON"},
       true, 0.5},
      {"qfp", Layout::quad, {"Package_QFP"}, {"LQFP", "TQFP", "QFP", "VQFP", "PQFP", "MQFP", "HTQFP", "EQFP"}, false, 0.0},
      {"bga", Layout::grid, {"Package_BGA"},
       {"BGA", "TFBGA", "LFBGA", "FBGA", "VFBGA", "UFBGA", "XFBGA", "UCBGA", "FB-BGA"}, false, 0.0},
      {"csp", Layout::grid, {"Package_CSP", "Package_BGA"}, {"WLCSP", "Texas_DSBGA", "WLP"}, false, 0.0},
      {"lga", Layout::grid, {"Package_LGA"}, {"LGA", "HLGA", "VLGA"}, false, 0.0},
      {"dip", Layout::dip, {"Package_DIP"}, {"DIP"}, false, 2.54},
      {"plcc", Layout::quad, {"Package_LCC"}, {"PLCC"}, false, 1.27},
  };
  return specs;
}

static const FamilySpec* family(std::string_view key) {
  for (const auto& s : family_specs())
    if (s.key == key) return &s;
  return nullptr;
}

const std::vector<FamilyWord>& family_words() {
  using P = Presence;
  static const std::vector<FamilyWord> words = {
      {"SOIC", family("so"), "SOIC", P::unknown},     {"SO", family("so"), "SOIC", P::unknown},
      {"SOP", family("so"), "SOIC", P::unknown},      {"HSOIC", family("so"), "SOIC", P::present},
      {"DSO", family("so"), "SOIC", P::unknown},      {"ESOP", family("so"), "SOIC", P::present},
      {"HSOP", family("so"), "HSOP", P::present},     {"HTSOP", family("so"), "HTSOP", P::present},
      {"SOICW", family("so"), "SOIC", P::unknown},    {"SOW", family("so"), "SOIC", P::unknown},
      {"TSSOP", family("tssop"), "TSSOP", P::unknown}, {"HTSSOP", family("tssop"), "HTSSOP", P::present},
      {"ETSSOP", family("tssop"), "ETSSOP", P::present}, {"TFSOP", family("tssop"), "TSSOP", P::unknown},
      {"SSOP", family("ssop"), "SSOP", P::unknown},   {"QSOP", family("ssop"), "QSOP", P::unknown},
      {"MSOP", family("msop"), "MSOP", P::unknown},   {"VSSOP", family("msop"), "VSSOP", P::unknown},
      {"HVSSOP", family("msop"), "HVSSOP", P::present}, {"UMAX", family("msop"), "MSOP", P::unknown},
      {"USOP", family("msop"), "MSOP", P::unknown},   {"EMSOP", family("msop"), "MSOP", P::present},
      {"MINISO", family("msop"), "MSOP", P::unknown},
      {"TSOP", family("tsop"), "TSOP", P::unknown},
      {"QFN", family("qfn"), "QFN", P::unknown},      {"VQFN", family("qfn"), "VQFN", P::unknown},
      {"WQFN", family("qfn"), "WQFN", P::unknown},    {"UQFN", family("qfn"), "UQFN", P::unknown},
      {"TQFN", family("qfn"), "TQFN", P::unknown},    {"HVQFN", family("qfn"), "HVQFN", P::unknown},
      {"VFQFN", family("qfn"), "VQFN", P::unknown},   {"WFQFN", family("qfn"), "WQFN", P::unknown},
      {"UFQFN", family("qfn"), "UQFN", P::unknown},   {"UFQFPN", family("qfn"), "UFQFPN", P::unknown},
      {"VFQFPN", family("qfn"), "VQFN", P::unknown},  {"XQFN", family("qfn"), "QFN", P::unknown},
      {"MLF", family("qfn"), "MLF", P::unknown},      {"MLPQ", family("qfn"), "MLPQ", P::unknown},
      {"QFN-EP", family("qfn"), "QFN", P::present},   {"LFCSP", family("qfn"), "LFCSP", P::unknown},
      {"DFN", family("dfn"), "DFN", P::unknown},      {"WDFN", family("dfn"), "WDFN", P::unknown},
      {"UDFN", family("dfn"), "UDFN", P::unknown},    {"VDFN", family("dfn"), "VDFN", P::unknown},
      {"TDFN", family("dfn"), "TDFN", P::unknown},    {"XDFN", family("dfn"), "DFN", P::unknown},
      {"UFDFN", family("dfn"), "UDFN", P::unknown},   {"VFDFN", family("dfn"), "VDFN", P::unknown},
      {"WFDFN", family("dfn"), "WDFN", P::unknown},   {"SON", family("dfn"), "SON", P::unknown},
      {"UFDFPN", family("dfn"), "DFN", P::unknown},
      {"WSON", family("dfn"), "WSON", P::unknown},    {"VSON", family("dfn"), "VSON", P::unknown},
      {"USON", family("dfn"), "USON", P::unknown},    {"HVSON", family("dfn"), "HVSON", P::present},
      {"X2SON", family("dfn"), "X2SON", P::unknown},
      {"LQFP", family("qfp"), "LQFP", P::unknown},    {"TQFP", family("qfp"), "TQFP", P::unknown},
      {"QFP", family("qfp"), "QFP", P::unknown},      {"VQFP", family("qfp"), "VQFP", P::unknown},
      {"PQFP", family("qfp"), "PQFP", P::unknown},    {"MQFP", family("qfp"), "MQFP", P::unknown},
      {"HTQFP", family("qfp"), "HTQFP", P::present},  {"HLQFP", family("qfp"), "LQFP", P::present},
      {"EQFP", family("qfp"), "EQFP", P::present},
      {"BGA", family("bga"), "BGA", P::unknown},      {"TFBGA", family("bga"), "TFBGA", P::unknown},
      {"LFBGA", family("bga"), "LFBGA", P::unknown},  {"FBGA", family("bga"), "FBGA", P::unknown},
      {"VFBGA", family("bga"), "VFBGA", P::unknown},  {"UFBGA", family("bga"), "UFBGA", P::unknown},
      {"XFBGA", family("bga"), "XFBGA", P::unknown},  {"WFBGA", family("bga"), "BGA", P::unknown},
      {"CABGA", family("bga"), "BGA", P::unknown},    {"CSPBGA", family("bga"), "BGA", P::unknown},
      {"PBGA", family("bga"), "BGA", P::unknown},     {"FPBGA", family("bga"), "BGA", P::unknown},
      {"UCBGA", family("bga"), "UCBGA", P::unknown},
      {"DSBGA", family("csp"), "Texas_DSBGA", P::unknown}, {"WCSP", family("csp"), "Texas_DSBGA", P::unknown},
      {"WLCSP", family("csp"), "WLCSP", P::unknown},  {"WLP", family("csp"), "WLP", P::unknown},
      {"LGA", family("lga"), "LGA", P::unknown},      {"HLGA", family("lga"), "HLGA", P::unknown},
      {"VLGA", family("lga"), "VLGA", P::unknown},
      {"DIP", family("dip"), "DIP", P::absent},       {"PDIP", family("dip"), "DIP", P::absent},
      {"SPDIP", family("dip"), "DIP", P::absent},
      {"CDIP", family("dip"), "DIP", P::absent},      {"DIL", family("dip"), "DIP", P::absent},
      {"PLCC", family("plcc"), "PLCC", P::absent},
  };
  return words;
}

const FamilySpec* family_of_prefix(std::string_view prefix) {
  for (const auto& s : family_specs()) {
    for (auto p : s.prefixes)
      if (p == prefix) return &s;
  }
  return nullptr;
}

const std::vector<NamedPackage>& named_packages() {
  // Spellings are token patterns: words and whole numbers, separated by
  // spaces; "SOT 23 5" matches "SOT-23-5", "SOT23-5" and "sot 23 5".
  static const std::vector<NamedPackage> named = {
      // SOT-23 and its thin and SC-70 relatives.
      {"sot-23", {"SOT 23", "SOT 23 3", "TO 236", "TO 236 AB", "SOT 23 3L"}, "Package_TO_SOT_SMD",
       {"SOT-23", "SOT-23-3"}, {3}, 0.95, "sot"},
      {"sot-23-5", {"SOT 23 5", "SOT 25", "SOT 753", "SC 74 A", "SOT 23 5L"}, "Package_TO_SOT_SMD",
       {"SOT-23-5"}, {5}, 0.95, "sot"},
      {"sot-23-6", {"SOT 23 6", "SOT 26", "SOT 457", "SC 74", "SOT 23 6L"}, "Package_TO_SOT_SMD",
       {"SOT-23-6"}, {6}, 0.95, "sot"},
      {"sot-23-8", {"SOT 23 8", "SOT 28"}, "Package_TO_SOT_SMD", {"SOT-23-8"}, {8}, 0.65, "sot"},
      {"sot-23w", {"SOT 23 W"}, "Package_TO_SOT_SMD", {"SOT-23W"}, {3}, 0.95, "sot"},
      {"tsot-23", {"TSOT 23", "TSOT 23 3", "TSOT"}, "Package_TO_SOT_SMD", {"TSOT-23"}, {3}, 0.95, "sot"},
      {"tsot-23-5", {"TSOT 23 5", "TSOT 25", "THINSOT 23 5", "TSOT 5"}, "Package_TO_SOT_SMD",
       {"TSOT-23-5"}, {5}, 0.95, "sot"},
      {"tsot-23-6", {"TSOT 23 6", "TSOT 26", "THINSOT 23 6", "TSOT 6"}, "Package_TO_SOT_SMD",
       {"TSOT-23-6"}, {6}, 0.95, "sot"},
      {"tsot-23-8", {"TSOT 23 8", "TSOT 28", "THINSOT 23 8"}, "Package_TO_SOT_SMD", {"TSOT-23-8"}, {8},
       0.65, "sot"},
      {"sc-70", {"SC 70", "SC 70 3", "SOT 323", "SC 70 3L"}, "Package_TO_SOT_SMD", {"SOT-323_SC-70"}, {3}, 0.65,
       "sot"},
      {"sc-70-4", {"SC 70 4", "SOT 343"}, "Package_TO_SOT_SMD", {"SOT-343_SC-70-4"}, {4}, 0.65, "sot"},
      {"sc-70-5", {"SC 70 5", "SOT 353", "SC 88 A", "SOT 323 5", "SC 70 5L"}, "Package_TO_SOT_SMD",
       {"SOT-353_SC-70-5"}, {5}, 0.65, "sot"},
      {"sc-70-6", {"SC 70 6", "SOT 363", "SC 88", "SOT 323 6", "SC 70 6L"}, "Package_TO_SOT_SMD",
       {"SOT-363_SC-70-6"}, {6}, 0.65, "sot"},
      {"sc-70-8", {"SC 70 8"}, "Package_TO_SOT_SMD", {"SC-70-8"}, {8}, 0.5, "sot"},
      {"sc-59", {"SC 59", "SC 59 3"}, "Package_TO_SOT_SMD", {"SC-59"}, {3}, 0.95, "sot"},
      {"sot-223", {"SOT 223", "SOT 223 3", "SOT 223 4", "TO 261", "TO 261 4", "TO 261 AA", "SC 73"},
       "Package_TO_SOT_SMD", {"SOT-223", "SOT-223-3_TabPin2"}, {3, 4}, 2.3, "sot"},
      {"sot-223-5", {"SOT 223 5"}, "Package_TO_SOT_SMD", {"SOT-223-5"}, {5, 6}, 0.0, "sot"},
      {"sot-223-6", {"SOT 223 6"}, "Package_TO_SOT_SMD", {"SOT-223-6"}, {6, 7}, 0.0, "sot"},
      {"sot-89", {"SOT 89", "SOT 89 3", "TO 243", "TO 243 AA", "SC 62"}, "Package_TO_SOT_SMD", {"SOT-89-3"},
       {3, 4}, 1.5, "sot"},
      {"sot-89-5", {"SOT 89 5"}, "Package_TO_SOT_SMD", {"SOT-89-5"}, {5, 6}, 0.0, "sot"},
      {"sot-143", {"SOT 143", "SOT 143 B", "TO 253", "TO 253 AA"}, "Package_TO_SOT_SMD", {"SOT-143"}, {4}, 0.0,
       "sot"},
      {"sot-143r", {"SOT 143 R"}, "Package_TO_SOT_SMD", {"SOT-143R"}, {4}, 0.0, "sot"},
      {"sot-563", {"SOT 563"}, "Package_TO_SOT_SMD", {"SOT-563"}, {6}, 0.5, "sot"},
      {"sot-553", {"SOT 553"}, "Package_TO_SOT_SMD", {"SOT-553"}, {5}, 0.5, "sot"},
      {"sot-523", {"SOT 523", "SC 89"}, "Package_TO_SOT_SMD", {"SOT-523"}, {3}, 0.5, "sot"},
      {"sot-416", {"SOT 416", "SC 75", "SC 75 A"}, "Package_TO_SOT_SMD", {"SOT-416"}, {3}, 0.5, "sot"},
      {"sot-666", {"SOT 666"}, "Package_TO_SOT_SMD", {"SOT-666"}, {6}, 0.5, "sot"},
      {"sot-723", {"SOT 723"}, "Package_TO_SOT_SMD", {"SOT-723"}, {3}, 0.0, "sot"},
      {"sot-883", {"SOT 883", "SC 101"}, "Package_TO_SOT_SMD", {"SOT-883"}, {3}, 0.0, "sot"},
      {"sot-886", {"SOT 886"}, "Package_TO_SOT_SMD", {"SOT-886"}, {6}, 0.0, "sot"},
      {"sot-963", {"SOT 963"}, "Package_TO_SOT_SMD", {"SOT-963"}, {6}, 0.0, "sot"},
      {"sot-1123", {"SOT 1123"}, "Package_TO_SOT_SMD", {"SOT-1123"}, {3}, 0.0, "sot"},
      // Power packages with a tab.
      {"to-252", {"TO 252", "TO 252 3", "TO 252 AA", "DPAK", "D PAK", "SC 63", "TO 252 2"}, "Package_TO_SOT_SMD",
       {"TO-252-2"}, {2, 3}, 0.0, "to"},
      {"to-252-5", {"TO 252 5", "DPAK 5", "TO 252 5L"}, "Package_TO_SOT_SMD", {"TO-252-5_TabPin3"}, {5, 6}, 0.0,
       "to"},
      {"to-263", {"TO 263", "TO 263 3", "TO 263 AB", "D2PAK", "DDPAK", "D2 PAK", "TO 263 2"}, "Package_TO_SOT_SMD",
       {"TO-263-2"}, {2, 3}, 0.0, "to"},
      {"to-263-5", {"TO 263 5", "D2PAK 5", "DDPAK 5", "TO 263 5L"}, "Package_TO_SOT_SMD", {"TO-263-5_TabPin3"},
       {5, 6}, 0.0, "to"},
      {"to-263-7", {"TO 263 7", "D2PAK 7", "DDPAK 7", "TO 263 7L"}, "Package_TO_SOT_SMD", {"TO-263-7_TabPin4"},
       {7, 8}, 0.0, "to"},
      {"to-220", {"TO 220", "TO 220 3", "TO 220 AB", "TO 220 3L"}, "Package_TO_SOT_THT", {"TO-220-3_Vertical"},
       {3, 4}, 2.54, "to"},
      {"to-220-2", {"TO 220 2", "TO 220 AC"}, "Package_TO_SOT_THT", {"TO-220-2_Vertical"}, {2, 3}, 0.0, "to"},
      {"to-220-4", {"TO 220 4"}, "Package_TO_SOT_THT", {"TO-220-4_Vertical"}, {4, 5}, 0.0, "to"},
      {"to-220-5", {"TO 220 5"}, "Package_TO_SOT_THT", {"TO-220-5_Vertical"}, {5, 6}, 0.0, "to"},
      {"to-220f", {"TO 220 F", "TO 220 FP", "TO 220 F 3", "TO 220 FP 3", "TO 220 FULLPAK", "TO 220 FULL PAK",
                   "TO 220 FULL PACK", "TO 220 ISO", "TO 220 3 FULL PACK", "TO 220 3 FULLPAK", "TO 220 3 FULL PAK", "TO 220 FP 3"},
       "Package_TO_SOT_THT", {"TO-220F-3_Vertical"}, {3}, 2.54, "to"},
      {"to-247", {"TO 247", "TO 247 3", "TO 247 AC", "TO 247 AD"}, "Package_TO_SOT_THT", {"TO-247-3_Vertical"},
       {3, 4}, 0.0, "to"},
      {"to-247-4", {"TO 247 4"}, "Package_TO_SOT_THT", {"TO-247-4_Vertical"}, {4, 5}, 0.0, "to"},
      {"to-92", {"TO 92", "TO 92 3", "TO 226", "TO 226 AA", "TO 92 3L"}, "Package_TO_SOT_THT", {"TO-92", "TO-92_Inline"},
       {3}, 1.27, "to"},
      {"to-92-2", {"TO 92 2"}, "Package_TO_SOT_THT", {"TO-92-2"}, {2}, 0.0, "to"},
      {"to-92l", {"TO 92 L", "TO 92 L 3"}, "Package_TO_SOT_THT", {"TO-92L"}, {3}, 0.0, "to"},
      {"to-126", {"TO 126", "TO 126 3", "SOT 32"}, "Package_TO_SOT_THT", {"TO-126-3_Vertical"}, {3}, 0.0, "to"},
      {"to-3p", {"TO 3 P", "TO 3 P 3", "TO 3 PN", "SOT 199"}, "Package_TO_SOT_THT", {"TO-3P-3_Vertical"}, {3}, 0.0, "to"},
      {"to-264", {"TO 264", "TO 264 3"}, "Package_TO_SOT_THT", {"TO-264-3_Vertical"}, {3}, 0.0, "to"},
      {"to-218", {"TO 218", "TO 218 3"}, "Package_TO_SOT_THT", {"TO-218-3_Vertical"}, {3}, 0.0, "to"},
      {"to-99-8", {"TO 99", "TO 99 8"}, "Package_TO_SOT_THT", {"TO-99-8"}, {8}, 0.0, "to"},
      // Diode outlines.
      {"sod-123", {"SOD 123"}, "Diode_SMD", {"D_SOD-123"}, {2}, 0.0, "diode"},
      {"sod-123f", {"SOD 123 F", "SOD 123 FL"}, "Diode_SMD", {"D_SOD-123F"}, {2}, 0.0, "diode"},
      {"sod-323", {"SOD 323", "SC 76", "SC 90", "SC 90 A"}, "Diode_SMD", {"D_SOD-323"}, {2}, 0.0, "diode"},
      {"sod-323f", {"SOD 323 F", "SOD 323 FL"}, "Diode_SMD", {"D_SOD-323F"}, {2}, 0.0, "diode"},
      {"sod-523", {"SOD 523", "SC 79"}, "Diode_SMD", {"D_SOD-523"}, {2}, 0.0, "diode"},
      {"sod-923", {"SOD 923"}, "Diode_SMD", {"D_SOD-923"}, {2}, 0.0, "diode"},
      {"sod-128", {"SOD 128"}, "Diode_SMD", {"D_SOD-128"}, {2}, 0.0, "diode"},
      {"sod-110", {"SOD 110"}, "Diode_SMD", {"D_SOD-110"}, {2}, 0.0, "diode"},
      {"sc-80", {"SC 80"}, "Diode_SMD", {"D_SC-80"}, {2}, 0.0, "diode"},
      {"sma", {"SMA", "DO 214 AC"}, "Diode_SMD", {"D_SMA"}, {2}, 0.0, "diode"},
      {"smb", {"SMB", "DO 214 AA"}, "Diode_SMD", {"D_SMB"}, {2}, 0.0, "diode"},
      {"smc", {"SMC", "DO 214 AB"}, "Diode_SMD", {"D_SMC"}, {2}, 0.0, "diode"},
      {"smf", {"SMF", "DO 219 AB"}, "Diode_SMD", {"D_SMF"}, {2}, 0.0, "diode"},
      {"minimelf", {"MINIMELF", "MINI MELF", "SOD 80", "LL 34", "DO 213 AA"}, "Diode_SMD", {"D_MiniMELF"}, {2},
       0.0, "diode"},
      {"melf", {"MELF", "DO 213 AB", "LL 41"}, "Diode_SMD", {"D_MELF"}, {2}, 0.0, "diode"},
      {"micromelf", {"MICROMELF", "MICRO MELF"}, "Diode_SMD", {"D_MicroMELF"}, {2}, 0.0, "diode"},
      {"powerdi-123", {"POWERDI 123"}, "Diode_SMD", {"D_PowerDI-123"}, {2}, 0.0, "diode"},
      {"powerdi-5", {"POWERDI 5"}, "Diode_SMD", {"D_PowerDI-5"}, {2, 3}, 0.0, "diode"},
      // Power MOSFET outlines.
      {"powerpak-so-8", {"POWERPAK SO 8", "POWERPAK SO 8 L", "POWERPAK SO 8 SINGLE"}, "Package_SO",
       {"PowerPAK_SO-8_Single"}, {5, 8}, 1.27, "powerpak"},
      {"powerpak-so-8-dual", {"POWERPAK SO 8 DUAL"}, "Package_SO", {"PowerPAK_SO-8_Dual"}, {6, 8}, 1.27,
       "powerpak"},
      {"powerpak-1212-8", {"POWERPAK 1212 8", "POWERPAK 1212 8 SINGLE", "POWERPAK 1212"}, "Package_SO",
       {"Vishay_PowerPAK_1212-8_Single"}, {5, 8}, 0.65, "powerpak"},
      {"powerpak-1212-8-dual", {"POWERPAK 1212 8 DUAL"}, "Package_SO", {"Vishay_PowerPAK_1212-8_Dual"}, {6, 8},
       0.65, "powerpak"},
      {"powerpak-sc70", {"POWERPAK SC 70", "POWERPAK SC 70 6", "POWERPAK SC 70 6 L"}, "Package_TO_SOT_SMD",
       {"Vishay_PowerPAK_SC70-6L_Single"}, {3, 6}, 0.65, "powerpak"},
      {"lfpak56", {"LFPAK 56", "LFPAK", "SOT 669"}, "Package_TO_SOT_SMD", {"LFPAK56"}, {5}, 1.27, "powerpak"},
      {"lfpak33", {"LFPAK 33", "SOT 1210"}, "Package_TO_SOT_SMD", {"LFPAK33"}, {5}, 0.65, "powerpak"},
      {"so-8fl", {"SO 8 FL"}, "Package_SO", {"ONSemi_SO-8FL_488AA"}, {5, 8}, 1.27, "powerpak"},
      {"powerdi3333", {"POWERDI 3333", "POWERDI 3333 8"}, "Package_SON", {"Diodes_PowerDI3333-8"}, {5, 8}, 0.65,
       "powerpak"},
  };
  return named;
}

const std::vector<PackageCode>& package_codes() {
  using P = Presence;
  static const std::vector<PackageCode> codes = {
      {"D", "SOIC", 3.9, 0, 1.27, P::absent},      {"DW", "SOIC", 7.5, 0, 1.27, P::absent},
      {"DDA", "SOIC", 3.9, 4.9, 1.27, P::present, {8}}, {"PS", "SOP", 5.3, 0, 1.27, P::absent},
      {"NS", "SOP", 5.3, 0, 1.27, P::absent},      {"PW", "TSSOP", 4.4, 0, 0.65, P::absent},
      {"PWP", "HTSSOP", 4.4, 0, 0.65, P::present}, {"DGK", "VSSOP", 3, 3, 0.65, P::absent, {8}},
      {"DGS", "VSSOP", 3, 3, 0.5, P::absent, {10}},      {"DGN", "HVSSOP", 3, 3, 0.65, P::present, {8}},
      {"DGQ", "HVSSOP", 3, 3, 0.5, P::present, {10}},    {"DCU", "VSSOP", 2.3, 2.0, 0.5, P::absent, {8}},
      {"DCT", "SSOP", 2.95, 2.8, 0.65, P::absent, {8}}, {"DB", "SSOP", 5.3, 0, 0.65, P::absent},
      {"DBQ", "QSOP", 3.9, 0, 0.635, P::absent},   {"DGV", "TSSOP", 4.4, 0, 0.4, P::absent},
      {"DRV", "WSON", 2, 2, 0.65, P::present, {6}},     {"DSG", "WSON", 2, 2, 0.5, P::present, {8}},
      {"DRB", "VSON", 3, 3, 0.65, P::present, {8}},     {"DRC", "VSON", 3, 3, 0.5, P::present, {10}},
      {"DSE", "WSON", 1.5, 1.5, 0.5, P::absent, {6}},   {"DRY", "USON", 1.45, 1.0, 0.5, P::absent, {6}},
      {"RGT", "VQFN", 3, 3, 0.5, P::present, {16}},
      {"RTE", "WQFN", 3, 3, 0.5, P::present, {16}},      {"RGE", "VQFN", 4, 4, 0.5, P::present, {24}},
      {"RHB", "VQFN", 5, 5, 0.5, P::present, {32}},      {"RSM", "VQFN", 4, 4, 0.4, P::present, {32}},
      {"RGZ", "VQFN", 7, 7, 0.5, P::present, {48}},      {"RHA", "VQFN", 6, 6, 0.5, P::present, {40}},
      {"RTW", "WQFN", 4, 4, 0.5, P::present, {24}},      {"RUM", "WQFN", 4, 4, 0.65, P::present, {16}},
      {"RSA", "QFN", 4, 4, 0.65, P::present, {16}},      {"RGW", "VQFN", 5, 5, 0.65, P::present, {20}},
      {"RUK", "WQFN", 3, 3, 0.4, P::present, {20}},      {"RTJ", "WQFN", 4, 4, 0.5, P::present, {20}},
      {"RGP", "QFN", 4, 4, 0.65, P::present, {20}},      {"RHH", "VQFN", 6, 6, 0.5, P::present, {36}},
      {"YZF", "DSBGA", 0, 0, 0.5, P::absent},      {"YFF", "DSBGA", 0, 0, 0.4, P::absent},
      {"YZP", "DSBGA", 0, 0, 0.5, P::absent},      {"PFB", "TQFP", 7, 7, 0.5, P::absent, {48}},
      {"PT", "LQFP", 7, 7, 0.5, P::absent, {48}},        {"PM", "LQFP", 10, 10, 0.5, P::absent, {64}},
      {"PAG", "TQFP", 10, 10, 0.5, P::absent, {64}},     {"PN", "LQFP", 12, 12, 0.5, P::absent, {80}},
      {"PZ", "LQFP", 14, 14, 0.5, P::absent, {100}},      {"PGE", "LQFP", 20, 20, 0.5, P::absent, {144}},
      {"PAP", "HTQFP", 10, 10, 0.5, P::present, {64}},   {"PHP", "HTQFP", 7, 7, 0.5, P::present, {48}},
      {"DBV", "SOT 23", 0, 0, 0.95, P::absent, {5, 6}}, {"DBZ", "SOT 23", 0, 0, 0.95, P::absent, {3}},
      {"DCK", "SC 70", 0, 0, 0.65, P::absent, {5, 6}},  {"DRL", "SOT 563", 0, 0, 0.5, P::absent, {5, 6}},
      {"DDC", "TSOT 23 6", 0, 0, 0.95, P::absent, {6}}, {"DDF", "TSOT 23 8", 0, 0, 0.65, P::absent, {8}},
      {"DCN", "SOT 23 8", 0, 0, 0.65, P::absent, {8}},  {"DCY", "SOT 223", 0, 0, 2.3, P::absent, {3, 4}},
      {"KCS", "TO 220", 0, 0, 2.54, P::absent},    {"KCT", "TO 220", 0, 0, 2.54, P::absent},
      {"KTT", "TO 263", 0, 0, 0, P::absent},       {"KVU", "TO 252", 0, 0, 0, P::absent},
      {"LP", "TO 92", 0, 0, 1.27, P::absent},      {"P", "PDIP", 0, 0, 2.54, P::absent, {8}},
      {"DYY", "SOT 23", 0, 0, 0.5, P::absent, {14, 16}},
  };
  return codes;
}

bool is_standard_pitch(double mm) {
  static const double pitches[] = {0.3, 0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.635, 0.65, 0.75, 0.8, 0.95, 1.0, 1.27};
  for (double p : pitches)
    if (std::fabs(p - mm) < 1e-6) return true;
  return false;
}

namespace {
struct BodyRow {
  std::uint32_t pins;
  double width;
  double length;
  double pitch;
};
}  // namespace

static std::optional<StandardBody> find_row(const std::vector<BodyRow>& rows, std::uint32_t pins) {
  for (const auto& r : rows)
    if (r.pins == pins) return StandardBody{{r.width, r.length}, r.pitch};
  return std::nullopt;
}

std::optional<StandardBody> standard_body(const FamilySpec& family, std::string_view prefix,
                                          std::uint32_t pins, bool wide) {
  static const std::vector<BodyRow> soic = {{8, 3.9, 4.9, 1.27}, {14, 3.9, 8.7, 1.27}, {16, 3.9, 9.9, 1.27}};
  static const std::vector<BodyRow> soic_wide = {{8, 5.3, 5.3, 1.27},    {14, 7.5, 9.0, 1.27},
                                                 {16, 7.5, 10.3, 1.27},  {18, 7.5, 11.6, 1.27},
                                                 {20, 7.5, 12.8, 1.27},  {24, 7.5, 15.4, 1.27},
                                                 {28, 7.5, 17.9, 1.27}};
  static const std::vector<BodyRow> tssop = {{8, 4.4, 3.0, 0.65},   {14, 4.4, 5.0, 0.65},  {16, 4.4, 5.0, 0.65},
                                             {20, 4.4, 6.5, 0.65},  {24, 4.4, 7.8, 0.65},  {28, 4.4, 9.7, 0.65},
                                             {30, 4.4, 7.8, 0.5},   {32, 6.1, 11.0, 0.65}, {38, 4.4, 9.7, 0.5},
                                             {48, 6.1, 12.5, 0.5},  {56, 6.1, 14.0, 0.5},  {64, 6.1, 17.0, 0.5}};
  static const std::vector<BodyRow> msop = {{8, 3.0, 3.0, 0.65}, {10, 3.0, 3.0, 0.5}, {12, 3.0, 4.0, 0.65},
                                            {16, 3.0, 4.0, 0.5}};
  static const std::vector<BodyRow> ssop = {{14, 5.3, 6.2, 0.65}, {16, 5.3, 6.2, 0.65},  {20, 5.3, 7.2, 0.65},
                                            {24, 5.3, 8.2, 0.65}, {28, 5.3, 10.2, 0.65}, {48, 7.5, 15.9, 0.635},
                                            {56, 7.5, 18.5, 0.635}};
  static const std::vector<BodyRow> qsop = {{16, 3.9, 4.9, 0.635}, {20, 3.9, 8.7, 0.635}, {24, 3.9, 8.7, 0.635},
                                            {28, 3.9, 9.9, 0.635}};
  static const std::vector<BodyRow> qfp = {{32, 7, 7, 0.8},     {44, 10, 10, 0.8},   {48, 7, 7, 0.5},
                                           {52, 10, 10, 0.65},  {64, 10, 10, 0.5},   {80, 12, 12, 0.5},
                                           {100, 14, 14, 0.5},  {128, 14, 20, 0.5},  {144, 20, 20, 0.5},
                                           {176, 24, 24, 0.5},  {208, 28, 28, 0.5}};
  static const std::vector<BodyRow> qfn = {{12, 3, 3, 0.5},  {16, 3, 3, 0.5},  {20, 4, 4, 0.5},  {24, 4, 4, 0.5},
                                           {28, 5, 5, 0.5},  {32, 5, 5, 0.5},  {36, 6, 6, 0.5},  {40, 6, 6, 0.5},
                                           {44, 7, 7, 0.5},  {48, 7, 7, 0.5},  {56, 8, 8, 0.5},  {64, 9, 9, 0.5},
                                           {72, 10, 10, 0.5}};
  static const std::vector<BodyRow> dfn = {{6, 2, 2, 0.65}, {8, 3, 3, 0.5}, {10, 3, 3, 0.5}, {12, 3, 3, 0.5},
                                           {14, 4, 4, 0.5}};
  const std::string_view key = family.key;
  if (key == "so") {
    auto narrow = find_row(soic, pins);
    if (!wide && narrow) return narrow;
    if (wide || pins >= 18) return find_row(soic_wide, pins);
    return std::nullopt;
  }
  if (key == "tssop") return find_row(tssop, pins);
  if (key == "msop") return find_row(msop, pins);
  if (key == "ssop") return prefix == "QSOP" ? find_row(qsop, pins) : find_row(ssop, pins);
  if (key == "qfp") return find_row(qfp, pins);
  if (key == "qfn") return find_row(qfn, pins);
  if (key == "dfn") return find_row(dfn, pins);
  return std::nullopt;
}

}  // namespace pinloom
