#include "extract/symbol_pass.h"

#include "extract/chip_context.h"
#include "extract/pass_call.h"
#include "platform/text.h"

namespace pinloom {

// The instructions of the first symbol call. The marks in double brackets are
// filled from the chip context; everything else goes to the model as written.
static constexpr std::string_view k_symbol_prompt = R"PROMPT(You are extracting symbol/pinout data for the chip "⟦MPN⟧" from its datasheet PDF.

CONTEXT (from upstream partmule):
- MPN: ⟦MPN⟧
- Manufacturer: ⟦MANUFACTURER⟧
- Package hint: ⟦PACKAGE_HINT⟧
- Family/description hint: ⟦DESCRIPTION⟧

DATASHEET PDF (please use the Read tool to read this file):
  ⟦PDF_PATH⟧

THIS CALL IS ONLY ABOUT PIN/SYMBOL DATA. Ignore mechanical drawings and footprint
land patterns — a separate call will handle those. Your output must be valid JSON
matching the schema below; do not return explanatory text outside the JSON block.

If the datasheet covers multiple package variants, restrict the pinout to the
variant matching the package hint above.

SCHEMA:
{
  "symbolName": "string (use the MPN, possibly stripped of suffixes)",
  "manufacturer": "string",
  "package": "string (concise package name, e.g. 'VSSOP-10')",
  "description": "1-3 sentence chip summary",
  "category": "ic | discrete",
  "referencePrefix": "U (IC) | Q (transistor) | D (diode/LED) | R | C | L | Y (crystal) | F (fuse) | BT | J/P (connector) | SW | K (relay) | T (transformer)",
  "discreteBaseline": { "library": "Transistor_FET | Device | ...", "symbol": "Q_PMOS_GSD | LED | ..." },
  "pins": [
    {
      "number": "string (pin number as it appears on the package; e.g. '1' or 'A4')",
      "name": "string (e.g. 'VDD', 'SCL', 'GPIO0')",
      "type": "one of: power_in, power_out, input, output, bidirectional, passive, unconnected, tri_state",
      "group": "one of: POWER, GROUND, I2C, SPI, UART, USB, QSPI, GPIO, ADC, DAC, CONTROL, TIMING, ALERT, NC, DEBUG, RF, CAN, ETHERNET, PWM, AUDIO, VIDEO, OTHER",
      "description": "1-3 sentence engineering description with V/I/Ω where applicable",
      "source_page": 0,
      "source_table_caption": "string (e.g. 'Table 7-1. Pin description')",
      "confidence": "high | medium | low",
      "notes": "optional — muxed-pin protocols, alt-functions, reset-state, etc."
    }
  ],
  "groups": [
    { "name": "POWER", "description": "2-4 sentence group description" }
  ],
  "variants": [
    {
      "package": "string (e.g. 'VSSOP-10')",
      "ordering_suffixes": ["IDGSR", "IDGS"],
      "pin_count": 10,
      "body_dims_approx_mm": [3.0, 3.0, 1.1],
      "source_pages": [1, 48],
      "compatible_pinout": true,
      "notes": "optional — differences from the main extraction (thermal pad, extra pins, etc.)"
    }
  ],
  "review_required": [
    { "reason": "muxed_pin_protocol_select", "pins": ["A4","A5"] }
  ]
}

MULTI-VARIANT DISCOVERY:
- Most datasheets describe the chip in multiple package variants (e.g. SOIC-8 + TSSOP-8,
  or QFN-32 + LQFP-48). List ALL variants you find in the "variants" array.
- For each variant: the package name, any ordering code suffixes that map to it
  (check the ordering information or package marking table), approximate body
  dimensions if visible, and which pages describe it.
- compatible_pinout = true when the variant has the same pin-name assignments as
  the main extraction (just a different physical package). Set false when pin
  assignments differ (different number of pins, or pins rearranged).
- The main pins[] / groups[] still focus on the variant matching package_hint above.
  The variants[] array is a discovery catalog for partmule to offer the user
  alternative packages (smaller, cheaper, different thermal characteristics).
- Include at least the variant matching package_hint in the array.

RULES:
- Every pin MUST include source_page (the 1-indexed PDF page where the pin's row appears in the pinout table).
- Use canonical Korvane group names exactly. Collapse separate VCC/GND tables into POWER unless the datasheet has a clear distinction.
- For muxed pins (e.g. SDA/MOSI), keep the slash-delimited name and add a note explaining how the protocol is selected.
- When uncertain, set confidence to "low" and add a row to review_required.
- If the data isn't in the datasheet, omit the field and surface it in review_required — DO NOT hallucinate.
- IF THE PART IS A MODULE (chip + supporting components packaged together with castellated edge pads, e.g. ESP32-WROOM, NORA, ATWINC, SARA-R5, etc.), extract the MODULE's external pinout — typically 20-60 castellated pads — NOT the internal SoC's pinout. The module's pin numbers are usually 1..N matching silkscreen labels on the module's edge. Add a review_required entry of reason "module_external_pinout" so downstream tools know this symbol represents a module.

- IF THE DATASHEET DESCRIBES SIGNAL CLASSES BUT DEFERS PER-PACKAGE PIN-NUMBER ASSIGNMENTS to a separate supplement (Lattice iCE40 family is the textbook case — main datasheet has only signal-level descriptions like CRESET_B, SPI_SCK, G0–G6, RGB0/1/2, generic PIOT_xx/PIOB_xx, with the SG48/UG121-pin-number mapping deferred to "iCE40 UltraPlus Pinout Files" or a "Package Diagrams" supplement) — DO NOT EXTRACT PARTIAL SIGNAL DATA. Instead emit `pins: []` and add a `review_required` entry with reason `pinout_supplement_required` listing the supplement filename or document title the datasheet references. The upstream caller (partmule) will walk to a sibling PDF named `*-package-diagrams.pdf` / `*-pinout*.pdf` / `*-hardware-checklist.pdf` and re-call.

DISCRETE COMPONENT CLASSIFICATION (CRITICAL — gets the schematic refdes right):

If the part is a discrete component (NOT an integrated circuit), set:
  - category: "discrete"  (NOT "ic")
  - referencePrefix to the EE-canonical letter:

    Part type                                   | category   | referencePrefix
    --------------------------------------------|------------|----------------
    MOSFET / BJT / JFET / IGBT / transistor     | discrete   | Q
    Diode / LED / Schottky / TVS / Zener / SBD  | discrete   | D
    Resistor (chip resistor, current sense)     | discrete   | R
    Capacitor (cap, varactor, trimcap)          | discrete   | C
    Inductor / choke / ferrite bead             | discrete   | L
    Crystal / resonator / TCXO / oscillator     | discrete   | Y
    Fuse                                        | discrete   | F
    Battery                                     | discrete   | BT
    Connector / jack / receptacle / header      | discrete   | J or P
    Switch / button / tactile                   | discrete   | SW
    Relay                                       | discrete   | K
    Transformer                                 | discrete   | T

  - For 3-lead transistors, pins are conventionally G/D/S (MOSFET/JFET) or B/C/E (BJT)
  - For 2-lead diodes/LEDs, pins are conventionally Anode/A and Cathode/K (or numbered 1/2)
  - For 2-lead passives (resistor/cap/inductor), pins are conventionally numbered 1/2

If the part has a control input + multiple outputs / inputs / interfaces, it's an IC: keep
  category: "ic" and referencePrefix: "U". Op-amps, comparators, voltage references,
  ADCs, DACs, microcontrollers, FPGAs, sensors with I2C/SPI — all ICs. Don't be fooled
  by low pin counts: an 8-pin op-amp is an IC, not a discrete.

For discrete parts you may also propose a discreteBaseline so downstream glyphsmith can
reuse a KiCad standard symbol. Examples:
  - P-channel MOSFET → discreteBaseline: { library: "Transistor_FET", symbol: "Q_PMOS_GSD" }
  - N-channel MOSFET → { library: "Transistor_FET", symbol: "Q_NMOS_GDS" }
  - LED               → { library: "Device", symbol: "LED" }
  - Diode             → { library: "Device", symbol: "D" }
  - TVS / Zener       → { library: "Device", symbol: "D_TVS" } or "D_Zener"

Return ONLY the JSON object. No prose before or after.
)PROMPT";

std::string symbol_prompt(const ChipContext& ctx) {
  std::string pdf = path_display(ctx.pdf);
  return fill_template(k_symbol_prompt,
                       {{"⟦MPN⟧", ctx.mpn},
                        {"⟦MANUFACTURER⟧", ctx.manufacturer ? *ctx.manufacturer : "(unknown manufacturer)"},
                        {"⟦PACKAGE_HINT⟧", ctx.package ? *ctx.package : "(no package hint)"},
                        // Without a catalogue description the line ends after "hint: ".
                        {"⟦DESCRIPTION⟧", ctx.description ? *ctx.description : ""},
                        {"⟦PDF_PATH⟧", pdf}});
}

}  // namespace pinloom
