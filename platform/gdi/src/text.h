#pragma once
// Fonts and laid-out text over Pango, shared by GDI text and GDI+.
#include "platform/gdi/src/internal.h"

#include <pango/pangocairo.h>

#include <string>

namespace kdx::gdi {

// A resolved font: the Pango description of the Windows face and its GDI metrics.
struct FontFace {
    ~FontFace();
    PangoFontDescription* desc = nullptr;
    uint64_t id = 0;  // unique for the process's life; keys the layout cache
    bool underline = false;
    bool strikeOut = false;
    TEXTMETRICW tm{};
};

std::shared_ptr<FontFace> ResolveFace(const LOGFONTW& lf);

// The Pango families a Windows face name maps to ("宋体" -> WenQuanYi Micro Hei, ...).
std::string FamiliesFor(const wchar_t* face, BYTE pitchAndFamily);

}  // namespace kdx::gdi
