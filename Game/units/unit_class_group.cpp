/*
 * Turns an object class into its group number through one stateless switch, so a class changes
 * group by moving its case label.
 */
#include "Game/units/unit_class_group.h"

int morak_unit_class_group(int c) {
    switch (c) {
    case 6:
    case 8:
    case 9:
    case 10:
        return 10;
    case 7:
    case 18:
        return 9;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 37:
    case 38:
    case 39:
    case 40:
        return 5;
    case 32:
    case 33:
    case 35:
        return 4;
    case 34:
    case 36:
    case 44:
    case 57:
        return 7;
    case 43:
    case 48:
    case 59:
    case 62:
    case 63:
    case 64:
        return 6;
    case 45:
    case 46:
    case 54:
    case 58:
        return 8;
    case 47:
    case 53:
        return 3;
    case 49:
    case 52:
    case 55:
    case 56:
        return 2;
    case 50:
        return 1;
    // Unlisted classes, negative ones included, land in group 0. Class 41 gives 0 although its
    // neighbour 40 gives 5.
    default:
        return 0;
    }
}
