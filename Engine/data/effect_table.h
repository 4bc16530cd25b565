#pragma once
// The effect table of the main data file, as far as the world reads and writes it before the
// definitions bring the effects: a 16-bit effect count, which must be 0 until then (a table with
// effects is refused, since their records have no length to skip).
#include "Engine/data/data_io.h"

class VOK_Effect_Table {
  public:
    explicit VOK_Effect_Table(VOK_Data_In& in) {
        if (in.i16() != 0) in.fail("the effect table holds effects, which are not read yet");
    }
    VOK_Effect_Table() = default;
    virtual ~VOK_Effect_Table() = default;
    void save(VOK_Data_Out& out) const { out.i16(0); }
};
