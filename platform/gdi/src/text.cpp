// GDI text over Pango: fonts by Windows face name, metrics, extents,
// TextOutW and DrawTextW.
//
// Line breaking is Pango's (Unicode rules: between words, between CJK
// characters, inside a word too long for the line); line positions are
// GDI's (one font height per line, baseline at the ascent), so that text with
// fallback glyphs keeps the metrics the layout code measured.
//
// Sections: face names / per-thread Pango state and layout cache / fonts
// and metrics / preparing text / TextOutW and extents / DrawTextW
#include "platform/gdi/src/text.h"

#include "platform/base/codepage.h"
#include "platform/gdi/font_setup.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <fontconfig/fontconfig.h>
#include <future>
#include <list>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace kdx::gdi {

// ---- face names ------------------------------------------------------------------------------
namespace {
constexpr const char* kSans = "DejaVu Sans,WenQuanYi Micro Hei";
constexpr const char* kCjk = "WenQuanYi Micro Hei,DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono,WenQuanYi Micro Hei Mono";
constexpr const char* kSerif = "DejaVu Serif,WenQuanYi Micro Hei";

struct FaceMap {
    const wchar_t* windows;
    const char* families;
};
constexpr FaceMap kFaces[] = {
    {L"宋体", kCjk},
    {L"新宋体", kCjk},
    {L"SimSun", kCjk},
    {L"NSimSun", kCjk},
    {L"微软雅黑", kCjk},
    {L"Microsoft YaHei", kCjk},
    {L"Microsoft YaHei UI", kCjk},
    {L"黑体", kCjk},
    {L"SimHei", kCjk},
    {L"楷体", kCjk},
    {L"KaiTi", kCjk},
    {L"仿宋", kCjk},
    {L"FangSong", kCjk},
    {L"MS Shell Dlg", kSans},
    {L"MS Shell Dlg 2", kSans},
    {L"MS Sans Serif", kSans},
    {L"Segoe UI", kSans},
    {L"Tahoma", kSans},
    {L"Arial", kSans},
    {L"Verdana", kSans},
    {L"System", kSans},
    {L"Courier", kMono},
    {L"Courier New", kMono},
    {L"Terminal", kMono},
    {L"Fixedsys", kMono},
    {L"Consolas", kMono},
    {L"Lucida Console", kMono},
    {L"Times New Roman", kSerif},
};

bool SameFace(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b)
        if (std::towlower(*a) != std::towlower(*b)) return false;
    return *a == *b;
}
}  // namespace

std::string FamiliesFor(const wchar_t* face, BYTE pitchAndFamily) {
    if (face && *face) {
        for (const auto& f : kFaces)
            if (SameFace(face, f.windows)) return f.families;
        // A face we do not know may still be installed; keep ours behind it.
        return kdx::WideToUtf8(face) + "," + kSans;
    }
    if ((pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return kMono;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return kSerif;
    return kSans;
}

// ---- per-thread Pango state and layout cache -------------------------------------------------------
namespace {
struct LayoutKey {
    std::string bytes;  // face id, options and text, packed
    bool operator==(const LayoutKey& o) const { return bytes == o.bytes; }
};
struct LayoutKeyHash {
    size_t operator()(const LayoutKey& k) const { return std::hash<std::string>()(k.bytes); }
};

std::mutex g_fontSetUpLock;
std::shared_future<void> g_fontSetUp;  // valid once StartFontSetUp ran

void WaitForFontSetUp() {
    std::shared_future<void> setUp;
    {
        std::lock_guard<std::mutex> g(g_fontSetUpLock);
        setUp = g_fontSetUp;
    }
    if (setUp.valid()) setUp.wait();
}

// Repaints draw the same short texts again and again; shaping is the costly
// part of text output, so each thread keeps its most recent layouts.
class ThreadText {
public:
    ThreadText() {
        // Two threads reading the configuration would each do the whole work.
        WaitForFontSetUp();
        map_ = pango_cairo_font_map_new();
        ctx_ = pango_font_map_create_context(map_);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(ctx_, o);
        cairo_font_options_destroy(o);
        pango_cairo_context_set_resolution(ctx_, 96);
    }
    ~ThreadText() {
        for (auto& e : lru_) g_object_unref(e.second);
        g_object_unref(ctx_);
        g_object_unref(map_);
    }
    PangoContext* context() { return ctx_; }

    // A cached layout, or null; the cache keeps ownership.
    PangoLayout* Find(const LayoutKey& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->second;
    }
    PangoLayout* Insert(LayoutKey key, PangoLayout* layout) {
        if (lru_.size() >= kCapacity) {
            index_.erase(lru_.back().first);
            g_object_unref(lru_.back().second);
            lru_.pop_back();
        }
        lru_.emplace_front(std::move(key), layout);
        index_.emplace(lru_.front().first, lru_.begin());
        return layout;
    }

private:
    static constexpr size_t kCapacity = 4096;
    PangoFontMap* map_;
    PangoContext* ctx_;
    std::list<std::pair<LayoutKey, PangoLayout*>> lru_;
    std::unordered_map<LayoutKey, std::list<std::pair<LayoutKey, PangoLayout*>>::iterator, LayoutKeyHash> index_;
};

ThreadText& Pango() {
    thread_local ThreadText t;
    return t;
}

std::atomic<uint64_t> g_nextFaceId{1};
}  // namespace

void StartFontSetUp() {
    std::lock_guard<std::mutex> g(g_fontSetUpLock);
    if (g_fontSetUp.valid()) return;
    try {
        g_fontSetUp = std::async(std::launch::async, [] { FcInit(); }).share();
    } catch (const std::system_error&) {
        // No thread to be had: the first text use reads the configuration.
    }
}

// ---- fonts and metrics -----------------------------------------------------------------------------
FontFace::~FontFace() {
    if (desc) pango_font_description_free(desc);
}

namespace {
struct PrimaryMetrics {
    double ascent = 0, descent = 0, aveWidth = 0;  // per pixel of em size
};

PrimaryMetrics MeasurePrimary(const PangoFontDescription* desc) {
    constexpr int kRef = 1000;
    PangoFontDescription* d = pango_font_description_copy(desc);
    pango_font_description_set_absolute_size(d, kRef * PANGO_SCALE);
    PrimaryMetrics m;
    if (PangoFont* f = pango_font_map_load_font(pango_context_get_font_map(Pango().context()), Pango().context(), d)) {
        PangoFontMetrics* fm = pango_font_get_metrics(f, nullptr);
        m.ascent = pango_font_metrics_get_ascent(fm) / double(PANGO_SCALE) / kRef;
        m.descent = pango_font_metrics_get_descent(fm) / double(PANGO_SCALE) / kRef;
        m.aveWidth = pango_font_metrics_get_approximate_char_width(fm) / double(PANGO_SCALE) / kRef;
        pango_font_metrics_unref(fm);
        g_object_unref(f);
    }
    pango_font_description_free(d);
    if (m.ascent + m.descent <= 0) m = {0.93, 0.24, 0.55};  // no font at all: plausible numbers
    return m;
}
}  // namespace

std::shared_ptr<FontFace> ResolveFace(const LOGFONTW& lf) {
    auto face = std::make_shared<FontFace>();
    face->id = g_nextFaceId++;
    wchar_t name[LF_FACESIZE + 1] = {};
    std::wmemcpy(name, lf.lfFaceName, LF_FACESIZE);  // tolerate a face name without its terminator
    face->desc = pango_font_description_new();
    pango_font_description_set_family(face->desc, FamiliesFor(name, lf.lfPitchAndFamily).c_str());
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(face->desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(face->desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    face->underline = lf.lfUnderline != 0;
    face->strikeOut = lf.lfStrikeOut != 0;

    PrimaryMetrics pm = MeasurePrimary(face->desc);
    // Negative heights are the character (em) height, positive ones the cell height.
    long h = lf.lfHeight == 0 ? 16 : std::min<long>(std::labs(lf.lfHeight), 2000);
    double em = lf.lfHeight < 0 ? h : h / (pm.ascent + pm.descent);
    pango_font_description_set_absolute_size(face->desc, em * PANGO_SCALE);

    TEXTMETRICW& tm = face->tm;
    tm.tmAscent = std::lround(pm.ascent * em);
    tm.tmHeight = lf.lfHeight > 0 ? h : tm.tmAscent + std::lround(pm.descent * em);
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - std::lround(em));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = std::max<LONG>(1, std::lround(pm.aveWidth * em));
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, std::lround(em * 1.2));
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // Low bit set means variable pitch in TEXTMETRIC (the reverse of its name).
    tm.tmPitchAndFamily =
        static_cast<BYTE>(((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH ? 0 : 1) | 0x06 | (lf.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = lf.lfCharSet;
    return face;
}

std::shared_ptr<Font> MakeFont(const LOGFONTW& lf) {
    auto f = std::make_shared<Font>();
    f->lf = lf;
    f->face = ResolveFace(lf);
    return f;
}

// ---- preparing text ------------------------------------------------------------------------------------
namespace {
// Breaking between words only (a longer word runs past the edge, as DrawTextW
// does), or also inside words, as an edit control does.
enum Wrap : char { kNoWrap = 'n', kWrap = 'w', kWrapChars = 'c' };

struct Prepared {
    std::wstring text;
    int mnemonic = -1;  // index of the underlined mnemonic character, -1 none
};

// Mnemonic prefixes ("&x" underlines x, "&&" is one '&') and line ends.
Prepared Prepare(const wchar_t* text, size_t count, UINT fmt) {
    std::wstring w;
    w.reserve(count);
    size_t mnemonic = std::wstring::npos;
    bool singleLine = fmt & DT_SINGLELINE;
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = text[i];
        if (c == L'&' && !(fmt & DT_NOPREFIX)) {
            if (i + 1 < count && text[i + 1] == L'&') {
                w += L'&';
                ++i;
            } else if (i + 1 < count) {
                if (!(fmt & DT_HIDEPREFIX)) mnemonic = w.size();
            }
            continue;
        }
        if (c == L'\r' || c == L'\n') {
            if (singleLine) continue;
            if (c == L'\r' && i + 1 < count && text[i + 1] == L'\n') ++i;
            w += L'\n';
            continue;
        }
        w += c;
    }
    Prepared p;
    if (mnemonic != std::wstring::npos && mnemonic < w.size()) p.mnemonic = static_cast<int>(mnemonic);
    p.text = std::move(w);
    return p;
}

struct LayoutRequest {
    const FontFace* face;
    const Prepared* text;
    Wrap wrap = kNoWrap;
    int width = -1;  // pixels; -1: unbounded
    bool ellipsize = false;
    int maxLines = 0;  // with ellipsis and wrapping: lines that fit
};

// Pango keeps widths in 1/1024 pixel in an int; wider boxes change nothing.
constexpr int kMaxLayoutWidth = 1 << 20;

LayoutKey KeyOf(const LayoutRequest& r) {
    LayoutKey key;
    key.bytes.reserve(r.text->text.size() * sizeof(wchar_t) + 24);
    auto put = [&](uint64_t v) { key.bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(r.face->id);
    put(static_cast<uint64_t>(static_cast<uint32_t>(r.width)) | (uint64_t(uint8_t(r.wrap)) << 32) |
        (uint64_t(r.ellipsize) << 40));
    put(static_cast<uint64_t>(static_cast<uint32_t>(r.maxLines)) |
        (static_cast<uint64_t>(static_cast<uint32_t>(r.text->mnemonic)) << 32));
    key.bytes.append(reinterpret_cast<const char*>(r.text->text.data()), r.text->text.size() * sizeof(wchar_t));
    return key;
}

// A cached layout, or null: nothing is shaped.
PangoLayout* FindLayout(const LayoutRequest& r) { return Pango().Find(KeyOf(r)); }

// Files a layout under a second request that lays it out the same way.
void AliasLayout(const LayoutRequest& r, PangoLayout* l) {
    LayoutKey key = KeyOf(r);
    if (!Pango().Find(key)) Pango().Insert(std::move(key), static_cast<PangoLayout*>(g_object_ref(l)));
}

PangoLayout* GetLayout(const LayoutRequest& r) {
    LayoutKey key = KeyOf(r);
    ThreadText& pt = Pango();
    if (PangoLayout* l = pt.Find(key)) return l;

    PangoLayout* l = pango_layout_new(pt.context());
    pango_layout_set_font_description(l, r.face->desc);
    std::string utf8 = kdx::WideToUtf8(r.text->text);
    pango_layout_set_text(l, utf8.data(), static_cast<int>(utf8.size()));
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, 8 * r.face->tm.tmAveCharWidth);
    pango_layout_set_tabs(l, tabs);
    pango_tab_array_free(tabs);
    PangoAttrList* attrs = pango_attr_list_new();
    // GDI neither kerns nor joins letters: widths add up character by
    // character, which the edit controls rely on to map positions to pixels.
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    if (r.face->underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (r.face->strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (r.text->mnemonic >= 0) {
        std::wstring_view w(r.text->text);
        PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        u->start_index = static_cast<guint>(kdx::WideToUtf8(w.substr(0, r.text->mnemonic)).size());
        u->end_index = u->start_index + static_cast<guint>(kdx::WideToUtf8(w.substr(r.text->mnemonic, 1)).size());
        pango_attr_list_insert(attrs, u);
    }
    pango_layout_set_attributes(l, attrs);
    pango_attr_list_unref(attrs);
    if (r.width >= 0) pango_layout_set_width(l, std::clamp(r.width, 1, kMaxLayoutWidth) * PANGO_SCALE);
    if (r.wrap != kNoWrap) pango_layout_set_wrap(l, r.wrap == kWrap ? PANGO_WRAP_WORD : PANGO_WRAP_WORD_CHAR);
    if (r.ellipsize) {
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        if (r.maxLines > 0) pango_layout_set_height(l, -r.maxLines);
    }
    return pt.Insert(std::move(key), l);
}

const FontFace& FaceOf(Dc& dc) {
    if (!dc.st.font) dc.st.font = LookupAs<Font>(GetStockObject(SYSTEM_FONT), Kind::Font);
    return *dc.st.font->face;
}

int LineWidth(PangoLayoutLine* line) {
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(line, nullptr, &logical);
    return logical.width;
}

// Glyph images may reach a little past Pango's ink box (antialiasing,
// hinting); the margin keeps the clip shortcut below exact.
constexpr int kInkMargin = 2;

// One line at its GDI position: `top` is the top of the line's cell.
// `ownClip`: the caller has narrowed the DC's clip for this line.
void ShowLine(cairo_t* cr, Dc& dc, const FontFace& face, PangoLayoutLine* line, int x, int top, int width,
              bool ownClip) {
    // A window's clip is its visible region, often many rectangles (one
    // hole per child): Cairo works through all of them for every glyph run.
    // A line whose pixels all fall inside one part of it is drawn without
    // the clip, one wholly outside not at all; the pixels are the same.
    bool lifted = false;
    if (!ownClip) {
        PangoRectangle ink;
        pango_layout_line_get_pixel_extents(line, &ink, nullptr);
        int l = x + ink.x, t = top + face.tm.tmAscent + ink.y, r = l + ink.width, b = t + ink.height;
        if (dc.st.bkMode == OPAQUE && width > 0) {
            l = std::min(l, x), t = std::min(t, top);
            r = std::max(r, x + width), b = std::max(b, top + static_cast<int>(face.tm.tmHeight));
        }
        const cairo_rectangle_int_t box{l - kInkMargin, t - kInkMargin, r - l + 2 * kInkMargin, b - t + 2 * kInkMargin};
        switch (dc.FitClip(box)) {
        case Dc::kOutside: return;
        case Dc::kInside:
            cairo_save(cr);
            cairo_reset_clip(cr);
            lifted = true;
            break;
        case Dc::kNoClip:
        case Dc::kPartial: break;
        }
    }
    if (dc.st.bkMode == OPAQUE && width > 0) {
        SetColor(cr, dc.st.bkColor);
        cairo_new_path(cr);
        cairo_rectangle(cr, x, top, width, face.tm.tmHeight);
        cairo_fill(cr);
    }
    SetColor(cr, dc.st.textColor);
    cairo_new_path(cr);
    cairo_move_to(cr, x, top + face.tm.tmAscent);
    pango_cairo_show_layout_line(cr, line);
    if (lifted) cairo_restore(cr);
}
}  // namespace

}  // namespace kdx::gdi

using namespace kdx::gdi;

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) return nullptr;
    return static_cast<HFONT>(Register(MakeFont(*lf)));
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    auto dc = LookupDc(hdc);
    if (!dc || !tm) return FALSE;
    *tm = FaceOf(*dc).tm;
    return TRUE;
}

// ---- TextOutW and extents -------------------------------------------------------------------------------
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    auto dc = LookupDc(hdc);
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    const FontFace& face = FaceOf(*dc);
    Prepared p = Prepare(text, static_cast<size_t>(count), DT_NOPREFIX | DT_SINGLELINE);
    int w = 0;
    if (!p.text.empty()) {
        PangoLayout* l = GetLayout({&face, &p});
        PangoRectangle logical;
        pango_layout_get_pixel_extents(l, nullptr, &logical);
        w = logical.width;
    }
    *size = {w, face.tm.tmHeight};
    return TRUE;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT*) {
    auto dc = LookupDc(hdc);
    if (!dc || (count > 0 && !text) || count > (1u << 24)) return FALSE;
    x = Coord(x), y = Coord(y);
    RECT limited = rect ? Coords(*rect) : RECT{};
    const RECT* rc = rect ? &limited : nullptr;
    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    // ETO_OPAQUE fills the rectangle first, even without text (the classic solid fill).
    if (cr && rc && (options & ETO_OPAQUE) && rc->right > rc->left && rc->bottom > rc->top) {
        SetColor(cr, dc->st.bkColor);
        cairo_new_path(cr);
        cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
        cairo_fill(cr);
    }
    const FontFace& face = FaceOf(*dc);
    Prepared p = Prepare(text, count, DT_NOPREFIX | DT_SINGLELINE);
    PangoLayout* l = GetLayout({&face, &p});
    PangoLayoutLine* line = pango_layout_get_line_readonly(l, 0);
    int w = line ? LineWidth(line) : 0;
    UINT align = dc->st.textAlign;
    if (align & TA_UPDATECP) {
        x = dc->st.pos.x;
        y = dc->st.pos.y;
    }
    int left = x;
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - w / 2;
    else if (align & TA_RIGHT)
        left = x - w;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - face.tm.tmAscent;
    else if (align & TA_BOTTOM)
        top = y - face.tm.tmHeight;
    if (align & TA_UPDATECP) {
        if ((align & TA_CENTER) != TA_CENTER) dc->st.pos.x = (align & TA_RIGHT) ? x - w : x + w;
    }
    if (!cr || !line || count == 0) return TRUE;
    bool clip = rc && (options & ETO_CLIPPED);
    if (clip) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
        cairo_clip(cr);
    }
    // With ETO_OPAQUE the rectangle is the background; the text cell is not filled again.
    int oldMode = dc->st.bkMode;
    if (rc && (options & ETO_OPAQUE)) dc->st.bkMode = TRANSPARENT;
    ShowLine(cr, *dc, face, line, left, top, w, clip);
    dc->st.bkMode = oldMode;
    if (clip) cairo_restore(cr);
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// ---- DrawTextW ------------------------------------------------------------------------------------------------
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT fmt) {
    auto dc = LookupDc(hdc);
    if (!dc || !rect || !text || count < -1) return 0;
    RECT limited = Coords(*rect);
    RECT* rc = &limited;
    size_t n = count == -1 ? std::wcslen(text) : static_cast<size_t>(count);
    const FontFace& face = FaceOf(*dc);
    const int lineH = face.tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? face.tm.tmExternalLeading : 0);
    const bool single = fmt & DT_SINGLELINE;
    const bool calc = fmt & DT_CALCRECT;
    const int rectW = rc->right - rc->left, rectH = rc->bottom - rc->top;

    Prepared p = Prepare(text, n, fmt);
    LayoutRequest req{&face, &p};
    if ((fmt & DT_WORDBREAK) && !single) {
        req.wrap = (fmt & DT_EDITCONTROL) ? kWrapChars : kWrap;
        req.width = std::max(rectW, 1);
    }
    // The layout found on the way; each lookup builds and hashes a key.
    PangoLayout* layout = nullptr;
    if ((fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) && !calc && !p.text.empty()) {
        // A line that fits needs no shortening: its natural layout serves every
        // width it fits, so dragging a column does not shape its cells anew.
        if (req.wrap == kNoWrap) {
            if (PangoLayout* natural = FindLayout(req)) {
                PangoRectangle logical;
                pango_layout_get_pixel_extents(natural, nullptr, &logical);
                if (logical.width <= rectW) layout = natural;
            }
        }
        if (!layout) {
            LayoutRequest natural = req;
            req.ellipsize = true;
            req.width = std::max(rectW, 1);
            if (req.wrap != kNoWrap) req.maxLines = std::max(1, rectH / std::max(lineH, 1));
            layout = GetLayout(req);
            // Not shortened after all: it is the natural layout too.
            if (natural.wrap == kNoWrap && !pango_layout_is_ellipsized(layout)) AliasLayout(natural, layout);
        }
    }
    if (!layout && !p.text.empty()) layout = GetLayout(req);
    int lines = layout ? pango_layout_get_line_count(layout) : 1;
    if (single) lines = 1;
    int textW = 0;
    for (int i = 0; layout && i < lines; ++i)
        textW = std::max(textW, LineWidth(pango_layout_get_line_readonly(layout, i)));
    const int textH = lines * lineH;

    if (calc) {
        rect->right = rc->left + textW;
        rect->bottom = rc->top + textH;
        return textH;
    }

    int top = rc->top;
    if (single && (fmt & DT_VCENTER))
        top = rc->top + (rectH - textH) / 2;
    else if (single && (fmt & DT_BOTTOM))
        top = rc->bottom - textH;
    int result = (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? top - rc->top + textH : textH;

    PixelsLock hold(dc->Target());
    cairo_t* cr = dc->Context();
    if (!cr || !layout) return result;
    // Like an edit control, DT_EDITCONTROL leaves out a last line that would show only in part.
    int drawn = lines;
    if (fmt & DT_EDITCONTROL)
        while (drawn > 1 && top + drawn * lineH > rc->bottom) --drawn;
    auto lineX = [&](int w) {
        if (fmt & DT_CENTER) return rc->left + (rectW - w) / 2;
        if (fmt & DT_RIGHT) return rc->right - w;
        return static_cast<int>(rc->left);
    };
    bool clip = !(fmt & DT_NOCLIP);
    if (clip) {
        if (rectW <= 0 || rectH <= 0) return result;
        // Setting a clip costs more than drawing a short text; it is only
        // needed when some ink or background reaches outside the rectangle.
        bool inside = top >= rc->top && top + drawn * lineH <= rc->bottom;
        for (int i = 0; inside && i < drawn; ++i) {
            PangoRectangle ink, logical;
            pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(layout, i), &ink, &logical);
            int x = lineX(logical.width);
            int baseline = top + i * lineH + face.tm.tmAscent;
            inside = x >= rc->left && x + logical.width <= rc->right && x + ink.x >= rc->left &&
                     x + ink.x + ink.width <= rc->right && baseline + ink.y >= rc->top &&
                     baseline + ink.y + ink.height <= rc->bottom;
        }
        clip = !inside;
    }
    if (clip) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, rc->left, rc->top, rectW, rectH);
        cairo_clip(cr);
    }
    for (int i = 0; i < drawn; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        int w = LineWidth(line);
        ShowLine(cr, *dc, face, line, lineX(w), top + i * lineH, w, clip);
    }
    if (clip) cairo_restore(cr);
    return result;
}
