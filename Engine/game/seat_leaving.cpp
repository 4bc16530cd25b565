/*
 * Recognises the two notes that empty a seat, a dropped player and a resigned one, and issues the
 * resign command, telling the two apart.
 */
#include "Engine/game/seat_leaving.h"

#include "Engine/comm/comm_notes.h"
#include "Engine/world/player.h"

bool vok_note_empties_seat(int code, bool* dropped) {
    const bool drop = code == comm_note::other_player_dropped;
    if (!drop && code != comm_note::player_resigned) return false;
    if (dropped) *dropped = drop;
    return true;
}

void vok_resign_emptied_seat(VOK_Player* player, int seat, bool dropped) {
    if (player) player->command_resign(seat, dropped ? 1 : 0);
}
