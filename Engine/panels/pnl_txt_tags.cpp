// Help text tags: <b> and <i> toggle bold and italic as style runs; value tags name an object
// type's or a technology's figures.
#include "Engine/panels/pnl_txt.h"

#include "Engine/foundation/float_to_int.h"
#include "Engine/foundation/text_compare.h"
#include "Engine/panels/help_figures.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends text to the output while room is left; the output stays terminated.
struct Bounded_Output {
    // `size` counts the terminator, so at most size - 1 bytes of text are kept. It must be at
    // least 1, because both text overloads write out[length] even when nothing fits.
    char* out;
    size_t size;
    size_t length = 0;
    void add(const char* text) {
        // A null text adds nothing. Text that does not fit is dropped byte by byte without an
        // error, and later calls then add nothing either.
        for (; text && *text && length + 1 < size; ++text)
            out[length++] = *text;
        out[length] = 0;
    }
    void add(char c) {
        if (length + 1 < size) out[length++] = c;
        out[length] = 0;
    }
    void add_number(int value, const char* format) {
        char buf[32];
        std::snprintf(buf, sizeof buf, format, value);
        add(buf);
    }
};

} // namespace

VOK_Style_Runs pnl_txt::expand_tags(const char* text, char* out, size_t out_size, int object_index,
                                    int tag_mode) {
    VOK_Style_Runs runs;
    // An empty buffer has no room even for the terminator, so this check has to come before the
    // first write to out.
    if (!text || !out || out_size == 0) return runs;
    VOK_Help_Figures_Source* source = VOK_Help_Figures_Source::installed;
    const VOK_Help_Subject subject =
        source ? source->find_subject(object_index, tag_mode) : VOK_Help_Subject{};
    const bool values = tag_mode == 0 && subject.has_type;
    const VOK_Help_Figures& f = subject.figures;
    Bounded_Output o{out, out_size};
    out[0] = 0;
    // This run holds the starting style, normal. It goes in before any tag is seen, so a style tag
    // always follows a first run as the header's run format asks.
    runs.push_back({0, 0});
    int style = 0;
    bool in_tag = false;
    char tag[254] = {};
    size_t tag_length = 0;
    // A value tag: its label and the value, or the invalid marker without a type to show.
    auto value_tag = [&](int label, int value) {
        if (!values) {
            o.add("<invalid tag>");
            return;
        }
        o.add(load_string_static(label));
        o.add_number(value, "%d");
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '<') {
            in_tag = true;
            // A '<' inside an unfinished tag starts the name again, so "<x<b>" is read as the tag
            // b.
            tag_length = 0;
            tag[0] = 0;
            continue;
        }
        if (*p == '>') {
            // The name is kept: a '>' without a '<' before it repeats the previous tag.
            in_tag = false;
            // No name has been collected: the tag is "<>", or a '>' came before any '<'.
            if (tag_length == 0) {
                o.add("<unknown tag>");
            } else if (vok_stricmp(tag, "b") == 0 || vok_stricmp(tag, "i") == 0) {
                // Bit 0 is bold and bit 1 is italic, so a tag toggles its own bit and leaves the
                // other: <i> gives 2, a following <b> gives 3, another <i> gives 1. There is no
                // closing form.
                style ^= (tag[0] == 'b' || tag[0] == 'B') ? 1 : 2;
                // A run applies from the character after its position, hence the - 1. With nothing
                // written yet the position is -1; in "<b>x<b>y" the second tag sees length 1 and
                // stores 0.
                runs.push_back({static_cast<int32_t>(o.length) - 1, style});
            } else if (vok_stricmp(tag, "cost") == 0) {
                // Cost does not go through value_tag, so its label is written even when no sum is
                // above zero. Sums of 50, 0, 30, 0 give "50 " and string 4301, then ", 30 " and
                // string 4303.
                o.add(load_string_static(20200));
                bool first = true;
                for (int type = 0; type < 4; ++type) {
                    if (subject.cost_sums[type] <= 0) continue;
                    if (!first) o.add(", ");
                    first = false;
                    o.add_number(subject.cost_sums[type], "%d ");
                    o.add(load_string_static(4301 + type));
                }
            } else if (vok_stricmp(tag, "hp") == 0) {
                value_tag(20201, f.hit_points);
            } else if (vok_stricmp(tag, "attack") == 0) {
                value_tag(20202, f.attack);
            } else if (vok_stricmp(tag, "range") == 0) {
                value_tag(20203, vok_trunc(f.range));
            } else if (vok_stricmp(tag, "armor") == 0) {
                value_tag(20204, f.armor);
            } else if (vok_stricmp(tag, "piercearmor") == 0) {
                value_tag(20205, f.pierce_armor);
            } else if (vok_stricmp(tag, "garrison") == 0) {
                value_tag(20206, f.garrison);
            } else {
                o.add("<unknown tag>");
            }
            continue;
        }
        if (in_tag) {
            // Characters past the 253rd are dropped, leaving room for the terminator. No known
            // name is that long, so such a tag still ends up as unknown.
            if (tag_length < sizeof tag - 1) {
                tag[tag_length++] = *p;
                tag[tag_length] = 0;
            }
        } else {
            o.add(*p);
        }
    }
    // Only the starting run is left when no style tag was met, and callers expect an empty list
    // for text without style changes.
    if (runs.size() == 1) runs.clear();
    return runs;
}
