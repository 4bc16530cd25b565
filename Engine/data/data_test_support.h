#pragma once
// Fixtures of the definitions tests: sound groups and sprites by id, text files from strings, and
// record bytes from writers. Header-only; included by the tests and the fuzz targets.
#include "Engine/data/data_io.h"
#include "Engine/data/data_tables.h"
#include "Engine/data/sprite.h"
#include "Engine/data/text_in.h"
#include "Engine/foundation/byte_io.h"
#include "Engine/sound/sound.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace data_test {

// A text file holding the string, read from its start; closed with the object.
class Text_File {
  public:
    explicit Text_File(const std::string& text) : file_(std::tmpfile()) {
        if (file_) {
            std::fwrite(text.data(), 1, text.size(), file_);
            std::rewind(file_);
        }
    }
    ~Text_File() {
        if (file_) std::fclose(file_);
    }
    Text_File(const Text_File&) = delete;
    Text_File& operator=(const Text_File&) = delete;
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

// Sound groups 0..count-1 without items, and sprites 0..count-1 with n facets of f frames each.
struct Tables {
    std::vector<std::unique_ptr<VOK_Sound>> sounds;
    std::vector<VOK_Sound*> sound_ptrs;
    std::vector<std::unique_ptr<VOK_Sprite>> sprites;
    std::vector<VOK_Sprite*> sprite_ptrs;
    VOK_Data_Tables tables;

    explicit Tables(int sound_count = 4, int sprite_count = 6, int16_t angles = 16, int16_t frames = 10) {
        for (int i = 0; i < sound_count; ++i) {
            Byte_Writer w;
            w.i16(static_cast<int16_t>(i));
            w.i16(0);
            w.i16(0);
            w.u32(300000);
            Byte_Reader r(w.data().data(), w.size());
            sounds.push_back(std::make_unique<VOK_Sound>(r, nullptr));
            sound_ptrs.push_back(sounds.back().get());
        }
        for (int i = 0; i < sprite_count; ++i) {
            auto s = std::make_unique<VOK_Sprite>(static_cast<int16_t>(i));
            std::snprintf(s->name, sizeof s->name, "sprite_%d", i + 1);
            s->angle_count = angles;
            s->frames_per_angle = frames;
            sprite_ptrs.push_back(s.get());
            sprites.push_back(std::move(s));
        }
        refresh();
    }
    void refresh() {
        tables.sounds = {sound_ptrs.data(), static_cast<int32_t>(sound_ptrs.size())};
        tables.sprites = {sprite_ptrs.data(), static_cast<int32_t>(sprite_ptrs.size())};
    }
};

// The bytes a writer call produces.
template <typename F> std::vector<uint8_t> bytes_of(F write) {
    Byte_Writer w;
    VOK_Memory_Out out(w);
    write(out);
    return w.take();
}

} // namespace data_test
