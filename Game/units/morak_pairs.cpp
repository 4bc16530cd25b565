/*
 * Maps an id to its partner by scanning one fixed table, forward or backward, so both lookups read
 * the same rows.
 */
#include "Game/units/morak_pairs.h"

namespace {

struct Pair {
    int16_t first, second;
};

constexpr Pair paired_types[49] = {
    {180, 151},   {183, 152},   {232, 157},  {204, 154},  {52, 15},    {239, 178},   {647, 648},
    {652, 649},   {44, 36},     {61, 39},    {74, 41},    {62, 40},    {97, 22},     {77, 42},
    {1569, 1565}, {1567, 1563}, {115, 98},   {125, 100},  {136, 111},  {134, 107},   {89, 33},
    {140, 114},   {643, 1564},  {645, 1566}, {1075, 609}, {1077, 610}, {1078, 738},  {1081, 1111},
    {1079, 739},  {1076, 740},  {1085, 741}, {1082, 742}, {1084, 743}, {1083, 1000}, {1080, 1095},
    {725, 726},   {728, 729},   {731, 732},  {747, 749},  {753, 757},  {761, 763},   {770, 772},
    {778, 780},   {784, 788},   {792, 794},  {800, 802},  {806, 808},  {814, 817},   {824, 827},
};

} // namespace

int morak_paired_type(int id) {
    // The first match wins. An id that stands only in the second column passes through: 180 gives
    // 151, but 151 gives 151.
    for (const Pair& p : paired_types)
        if (p.first == id) return p.second;
    return id;
}

int morak_paired_type_reverse(int id) {
    // Likewise 151 gives 180, while 180 gives 180.
    for (const Pair& p : paired_types)
        if (p.second == id) return p.first;
    return id;
}
