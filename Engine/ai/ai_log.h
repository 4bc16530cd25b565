#pragma once
// The computer players' log: a debug log (which writes nothing while file logging is off) with the
// line it formatted last. The rule actions that log ("log", "log-trace") and the start line of the
// action registration format into it.
#include "Engine/foundation/debug_log.h"

class VOK_AI_Log : public VOK_Debug_Log {
  public:
    static constexpr int line_size = 1024;

    // Formats the text into the line (clipped to its size) and hands it to the print entry.
    void format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* line() const { return line_; }

  private:
    char line_[line_size] = {};
};
