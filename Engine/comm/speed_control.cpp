#include "Engine/comm/speed_control.h"

#include <algorithm>

void VOK_Speed_Control::add_latency_sample(int player, uint32_t ms) {
    if (player >= 1 && player < seats) latency[player] = ms;
}

void VOK_Speed_Control::set_player_figures(int player, uint8_t frame_figure, uint8_t latency_figure) {
    if (player < 1 || player >= seats) return;
    frame[player] = frame_figure;
    reported_latency[player] = static_cast<uint32_t>(latency_figure) * 10;
}

uint32_t VOK_Speed_Control::get_latency_figure(int player) const {
    return player >= 1 && player < seats ? reported_latency[player] : 0;
}

uint32_t VOK_Speed_Control::get_latency(int player) const {
    return player >= 1 && player < seats ? latency[player] : 0;
}

uint8_t VOK_Speed_Control::get_frame_figure(int player) const {
    return player >= 1 && player < seats ? frame[player] : 0;
}

uint8_t VOK_Speed_Control::max_latency_figure() {
    const uint32_t most = *std::max_element(latency + 1, latency + seats);
    highest_latency = most;
    return static_cast<uint8_t>(std::clamp<uint32_t>((most + 5) / 10, 1, 255));
}
