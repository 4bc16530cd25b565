#pragma once
// A file with a Windows-style path and all-or-nothing transfers. Results are 1 for success and 0
// for failure.
#include <cstdint>

class VOK_File {
  public:
    static constexpr int max_path = 260;

    VOK_File();
    explicit VOK_File(const char* path);
    ~VOK_File();
    VOK_File(const VOK_File&) = delete;
    VOK_File& operator=(const VOK_File&) = delete;

    // Creates or truncates the file at path, for reading and writing.
    int create(const char* path);
    // Opens the file (with a path: that one, after closing the current one), created empty when
    // missing, and records its size. An open file is only rewound.
    int open();
    int open(const char* path);
    int close();
    // Closes the file when open and deletes it.
    int remove();
    // Moves to an absolute offset.
    int seek(int64_t offset);
    // 1 only when exactly n bytes were moved.
    int read(void* buffer, int n);
    int write(const void* buffer, int n);
    // Reads one line ended by a carriage return into buffer (size >= 2); never writes past it.
    int read_line(char* buffer, int size);
    // 1 when the path (wildcards allowed) finds an entry.
    static int exists(const char* path);
    int is_directory() const;
    int create_directory() const;
    // Ends the file at length.
    int truncate(int64_t length);
    // The CRC-32 step (from 0, no inversions) over the whole file.
    int compute_crc(uint32_t* crc, const char* path = nullptr);
    // 1 when the disk of root_path has at least bytes free for this user.
    static int has_free_space(const char* root_path, uint64_t bytes);

    char path[max_path + 1] = {};
    uint8_t open_flag = 0;
    int handle = -1;
    int64_t size = 0;

  private:
    void take_path(const char* p);
};
