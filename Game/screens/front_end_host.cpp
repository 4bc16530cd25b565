/*
 * Holds the application object that the front-end screens call into, null until one is installed,
 * and fills a language format's text argument by hand rather than through printf.
 */
#include "Game/screens/front_end_host.h"

#include "Engine/panels/panel.h"

namespace {
MORAK_Front_End_Host* installed_host = nullptr;
}

MORAK_Front_End_Host* morak_front_end_host() {
    return installed_host;
}

void morak_set_front_end_host(MORAK_Front_End_Host* host) {
    installed_host = host;
}

std::string morak_format_with_text(const char* format, const std::string& text) {
    std::string out;
    bool used = false;
    for (const char* p = format ? format : ""; *p; ++p) {
        // Tested before "%s", so "%%s" comes out as a literal "%s" and leaves the text for a later
        // directive.
        if (*p == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (*p == '%' && p[1] == 's' && !used) {
            out += text.substr(0, 254);
            used = true;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string morak_string_with_text(int string_id, const std::string& text) {
    return morak_format_with_text(panel::load_string_static(string_id), text);
}
