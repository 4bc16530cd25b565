#pragma once
// The debug log and its print entry. Every log message of the program goes to debug_printf, which
// writes nothing; the log objects keep their options and names and can open their file.
#include <cstdint>

// The one print entry: (log or null, optional level 1..8, printf format, arguments). It does
// nothing and keeps nothing.
template <typename... Args> inline void debug_printf(Args&&...) {}

// Process-wide log settings, taken from the command line ("LOGDIR:", "LOGNAME:").
// The folder defaults to "c:\\" (the user's state folder here), the name suffix to "".
void set_debug_log_folder(const char* folder);
void set_debug_log_name_suffix(const char* suffix);
const char* debug_log_folder();
const char* debug_log_name_suffix();

class VOK_Debug_Log {
  public:
    VOK_Debug_Log();
    virtual ~VOK_Debug_Log();
    VOK_Debug_Log(const VOK_Debug_Log&) = delete;
    VOK_Debug_Log& operator=(const VOK_Debug_Log&) = delete;

    void set_log_to_file(int flag) { log_to_file = flag ? 1 : 0; }
    void set_log_to_output(int flag) { log_to_output = flag ? 1 : 0; }
    void set_timestamp_ms(int flag) { timestamp_ms = flag ? 1 : 0; }

    // Takes the name (null: keep it, "genlog" when empty) and, with file logging on, opens the
    // first of the numbered file names that can be created.
    void open(const char* name, int folder_flag);
    // The system's close result, or 0 when file logging is off.
    int close();
    // Hands the print entry the date, the time and the seconds since the file was opened.
    void time_stamp();

    // Options and state.
    int timestamp_ms = 0;
    int date_time_stamp = 0;
    int log_to_file = 0;
    int log_to_output = 0;
    int sequence_numbering = 0;
    int flush_each_message = 0;
    int file_open = 0;
    int open_failed = 0;
    uint32_t start_time = 0;
    char path[128] = {};
    char name[128] = {};
    int file = -1;
};

// The communications handler's log.
class VOK_Comm_Log : public VOK_Debug_Log {
  public:
    VOK_Comm_Log();
    ~VOK_Comm_Log() override;

    char area[1000] = {};
    int32_t values[10] = {};
};
