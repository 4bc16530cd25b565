#pragma once
// The load/save stream (one per thread). A stream file is an optional uncompressed header (raw
// transfers) followed by one raw DEFLATE body that runs to the end of the file, or to the end of the
// byte count given to attach. Persistent classes read and write their fields through read and write in
// small pieces; the body is compressed and decompressed in 64 KB windows. Only one stream is open at a
// time on a thread, and all operations are static.
//
// Writers clear write_error before they begin and test it after close. Loaders test read_error after
// their last read (or after close): it is set when a read could not be served from the file (header
// longer than the file, body truncated or damaged, read past the end of the body); such reads deliver
// zeros in place of the missing bytes, and the file must be refused. Both flags are the current
// simulation context's (sim_context.h): a world's failed load leaves another world's flags clear.
#include "Engine/foundation/sim_context.h"

#include <cstdint>
#include <vector>

// One error flag of the current simulation context, read and assigned as an int.
class VOK_Stream_Flag {
  public:
    explicit constexpr VOK_Stream_Flag(int VOK_Sim_Context::*field) : field_(field) {}
    operator int() const { return VOK_Sim_Context::current().*field_; }
    const VOK_Stream_Flag& operator=(int value) const {
        VOK_Sim_Context::current().*field_ = value;
        return *this;
    }
    const VOK_Stream_Flag& operator|=(int value) const {
        VOK_Sim_Context::current().*field_ |= value;
        return *this;
    }

  private:
    int VOK_Sim_Context::*field_;
};

class VOK_Save_Stream {
  public:
    // Opens an existing file (Windows-style path, open flags such as plat_o_rdonly). Returns the
    // descriptor, negative on failure (the stream is then untouched).
    static int open(const char* path, int flags);
    // Creates or rewrites a file (flags such as plat_o_wronly | plat_o_creat | plat_o_trunc; the
    // permission mode is that of the file replaced, 0644 for a new one, whatever mode says). The
    // bytes go to a new file beside the target, which close puts in the target's place only when
    // every write succeeded: until then, and after any failure, the old file stays whole. Returns
    // the descriptor, negative on failure.
    static int create(const char* path, int flags, int mode);
    // Reads a body embedded in a larger file: it starts at the descriptor's current position and is
    // byte_count bytes long. A negative descriptor is returned unchanged. Close closes the descriptor.
    static int attach(int descriptor, int byte_count);

    // Reads a stream file held in memory (tests, fuzzers, files taken from archives): the bytes are
    // copied, and the stream reads them as it reads a file. Returns memory_descriptor, or -1 for a
    // negative size; close releases them. Writes to it fail.
    static int open_memory(const void* data, int size);
    // Writes a stream file to memory (tests, fuzzers): no file is made. Returns memory_descriptor;
    // close leaves the bytes written in memory_written() until the next open or create.
    static int create_memory();
    static const std::vector<uint8_t>& memory_written();
    // The descriptor of a stream read from or written to memory: a number no file descriptor ever has.
    static constexpr int memory_descriptor = 0x7FFFFFFF;

    // Bytes from the position to the end of a stream just opened (or attached), before any transfer:
    // loaders compare it with the largest file their format can hold before reading. -1 otherwise.
    static int64_t size(int descriptor);
    // Most body bytes that can still be read: the rest of the decoded window and all that the
    // compressed bytes not yet decoded could expand to (or, uncompressed, the bytes left in the file).
    // A loader compares a count with it before it allocates for the count. -1 for another descriptor
    // or a stream being written.
    static int64_t readable_bound(int descriptor);
    // True when the body has been read to its last byte and nothing follows it in the file. A loader
    // that has read all that its counts announce asks this to refuse a file with bytes past them.
    static bool at_end(int descriptor);

    // Uncompressed header transfers, before any compressed one.
    static void read_raw(int descriptor, void* buffer, int n);
    static void write_raw(int descriptor, const void* buffer, int n);

    // The next n bytes of the decoded body / n more bytes for the encoder. Ignored (a read delivers
    // zeros and sets read_error) unless descriptor is the stream's.
    static void read(int descriptor, void* buffer, int n);
    static void write(int descriptor, const void* buffer, int n);

    // Finishes the body when writing, frees the stream and closes the descriptor; a created file
    // replaces its target here. Returns 0 on success and -1 when the close failed or a created file
    // could not take its target's place (write_error is then set); a negative descriptor is returned
    // unchanged.
    static int close(int descriptor);

    // The encoder's output callback: writes the buffer to the stream's file. Always returns 0.
    static int flush_output(const uint8_t* buffer, int length);

    // Set to 1 by any failed write; never cleared by the stream.
    static constexpr VOK_Stream_Flag write_error{&VOK_Sim_Context::write_error};
    // Compression switch, 1 from the start: read and write go through the codec. At 0 they behave
    // as read_raw and write_raw.
    static int compressed;
    // Set to 1 by a read that could not be served from the file; cleared by open, create and attach.
    static constexpr VOK_Stream_Flag read_error{&VOK_Sim_Context::read_error};
};
