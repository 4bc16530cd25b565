/*
 * Expands a printf-style message into the log's own line buffer, then prints that line.
 */
#include "Engine/ai/ai_log.h"

#include <cstdarg>
#include <cstdio>

void VOK_AI_Log::format(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line_, sizeof line_, format, args);
    va_end(args);
    debug_printf(this, "%s", line_);
}
