#include "terminal_profile.h"

#include <cstdlib>

#include "pc/look.h"
#include "pc/name_quote.h"

namespace term {

Expected<void> read_capabilities(TermCaps& caps) {
    const char* term = std::getenv("TERM");
    if (!term || !*term) return Unexpected{"no terminal type (TERM is not set)"};
    // A terminal of the xterm family whose entry this machine lacks runs on
    // xterm's capabilities; any other is named with a way out.
    if (!terminal_caps(term, caps))
        return Unexpected{"unknown terminal type " + pc::quote_locale_name_in_quotes(term) +
                          " (try TERM=" + suggested_term(term) + ")"};
    if (caps.cup.empty())
        return Unexpected{"terminal type " + pc::quote_locale_name_in_quotes(term) + " cannot place the cursor"};
    return {};
}

void choose_presentation(TerminalProfile& profile, uint8_t& video_mode) {
    const TermCaps& caps = profile.caps;
    const char* colorterm = std::getenv("COLORTERM");
    const char* term = std::getenv("TERM");
    profile.palette =
        palette_for(caps, pc::no_color_requested(), colorterm && term && colorterm_direct(colorterm, term));
    video_mode = pc::power_on_video_mode(profile.palette == Palette::Mono);
    // The terminal speaks the locale's encoding; the process's own locale
    // stays as it is.
    profile.glyphs = GlyphSet(locale_codeset(), LineDrawing{caps.acsc, caps.smacs, caps.rmacs, caps.enacs},
                              !caps.rev.empty());
}

}  // namespace term
