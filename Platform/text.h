#pragma once
// GDI text on 8-bit surfaces: fonts by face name, size, weight, italic and strike-out, mapped to
// TrueType files of the machine and rendered with FreeType without anti-aliasing. A colour is
// drawn as the palette index nearest to it in the display palette (plat_set_text_palette), so
// text stays crisp in the 8-bit picture.
//
// Text is single-byte: each byte is one character, taken as its Latin-1 code point.
// Drawing needs a device context of a surface (plat_surface::get_dc); a DC is refused while the
// surface is locked, so text drawing and a lock never overlap. Clip rectangles exclude their right
// column and bottom row, as GDI regions do.
#include "Platform/display.h"
#include "Platform/surface.h"
#include "Platform/win_types.h"

struct SIZE {
    LONG cx, cy;
};

inline constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    LONG lfHeight; // negative: character height (em) in pixels; positive: cell height
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight; // 400 normal, 700 bold
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmCharSet;
};

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE GB2312_CHARSET = 134;
inline constexpr BYTE CHINESEBIG5_CHARSET = 136;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE PROOF_QUALITY = 2;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// DrawText flags the engine uses.
inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;

struct plat_font;
using HFONT = plat_font*;
struct plat_region;
using HRGN = plat_region*;

// ---- Fonts

// Null when no font file serves the face (unknown faces fall back to the default sans face) or
// FreeType cannot open it.
HFONT CreateFontIndirect(const LOGFONT* lf);
BOOL DeleteObject(HFONT font);
// The TrueType file a face, weight and italic flag map to, or empty when none is found.
const char* plat_font_file(const char* face, int weight, int italic);

// ---- Device contexts

// A context that measures but draws nothing (the screen's context); release with ReleaseDC.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Selects a font (null keeps the current one) and returns the previous one.
HFONT SelectObject(HDC dc, HFONT font);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// Clips drawing to the region (null: no clip besides the surface); answers 1, 0 for a null DC.
int SelectClipRgn(HDC dc, HRGN region);

// ---- Regions

// A rectangle region; the right column and bottom row lie outside. Empty when right <= left or
// bottom <= top.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
BOOL DeleteObject(HRGN region);
BOOL plat_region_rect(HRGN region, RECT* out);

// ---- Measuring and drawing

// Metrics of the selected font; 0 without a font.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// Width of the first count bytes and the font height; 0 without a font.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
// Draws count bytes with the cell's top-left corner at (x, y).
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
// Lays text out in the rectangle (count -1: up to the terminator); returns the text height. With
// DT_CALCRECT nothing is drawn and the rectangle's right and bottom are set to the text's extent.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);

// ---- Colours

// The palette text colours are matched against (the display sets it whenever its entries change).
void plat_set_text_palette(const PALETTEENTRY entries[256]);
// The palette index a COLORREF is drawn with: the nearest entry (smallest sum of squared
// differences), lowest index on a tie.
int plat_text_colour_index(COLORREF colour);
