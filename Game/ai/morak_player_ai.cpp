#include "Game/ai/morak_player_ai.h"

#include "Engine/data/data_io.h"
#include "Engine/foundation/random.h"
#include "Engine/objects/static_object.h"
#include "Engine/world/game_world.h"
#include "Engine/world/player.h"

#include <cstdarg>
#include <cstdio>

// ---- modules ----

void MORAK_AI_Module::note(const char* what, const char* format, ...) const {
    std::string line = std::string(name_) + "." + what;
    if (format && *format) {
        char args[256];
        va_list list;
        va_start(list, format);
        std::vsnprintf(args, sizeof args, format, list);
        va_end(list);
        line += ' ';
        line += args;
    }
    ai_->record(line);
}

int MORAK_Build_AI::object_event(int result, int detail, int type, float x, float y, int value, int32_t unit_id) {
    note("object_event", "%d %d %d %.2f %.2f %d %d", result, detail, type, static_cast<double>(x),
         static_cast<double>(y), value, unit_id);
    return 0;
}

int MORAK_Build_AI::object_test(int32_t object_id, int type, int value) {
    note("object_test", "%d %d %d", object_id, type, value);
    return 0;
}

void MORAK_Build_AI::register_object(int32_t id, int flag) {
    note("register_object", "%d %d", id, flag);
}

void MORAK_ConstructionAIModule::load_plan(const char* name, int map_width, int map_height) {
    plan_name_ = name ? name : "";
    note("load_plan", "%s %d %d", plan_name_.c_str(), map_width, map_height);
}

int VOK_DiplomacyAIModule::player_limit() const {
    const VOK_Player* p = ai_->player();
    return p && p->world ? p->world->player_count() : 9;
}

int VOK_DiplomacyAIModule::change_player_value(int player, int kind, int delta) {
    note("change_player_value", "%d %d %d", player, kind, delta);
    if (player < 1 || player >= player_limit() || player >= 9 || (kind != 0 && kind != 2)) return player;
    int32_t& v = values_[player][kind];
    const int64_t sum = static_cast<int64_t>(v) + delta;
    const bool neutral = neutral_[player] != 0;
    const int64_t low = kind == 0 && !neutral ? 50 : 0;
    const int64_t high = kind == 2 && !neutral ? 48 : 100;
    v = static_cast<int32_t>(sum < low ? low : sum > high ? high : sum);
    return player;
}

void VOK_DiplomacyAIModule::set_player_value(int player, int kind, int value) {
    note("set_player_value", "%d %d %d", player, kind, value);
    if (player >= 0 && player < 9 && kind >= 0 && kind < kinds) values_[player][kind] = value;
}

int VOK_DiplomacyAIModule::get_player_value(int player, int kind) const {
    return player >= 0 && player < 9 && kind >= 0 && kind < kinds ? values_[player][kind] : 0;
}

void VOK_DiplomacyAIModule::set_neutral(int player, int flag) {
    note("set_neutral", "%d %d", player, flag);
    if (player >= 0 && player < 9) neutral_[player] = flag ? 1 : 0;
}

void MORAK_EmotionalAIModule::set_value(int value) {
    note("set_value", "%d", value);
    value_ = value;
}

void MORAK_InfAIModule::update() {
    note("update");
}

void MORAK_InfAIModule::mark_explored(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    note("mark_explored", "%d %d", x, y);
}

void MORAK_InfAIModule::set_map_size(int width, int height) {
    note("set_map_size", "%d %d", width, height);
    width_ = width;
    height_ = height;
}

void MORAK_InfAIModule::remember_object(VOK_Static_Object* object, int flag) {
    note("remember_object", "%d %d", object ? object->id : -1, flag);
}

void MORAK_InfAIModule::remember_id(int32_t id) {
    note("remember_id", "%d", id);
}

int MORAK_InfAIModule::second_handler(int32_t id, int32_t second_id) {
    note("second_handler", "%d %d", id, second_id);
    return 0;
}

int MORAK_InfAIModule::find_new_target(VOK_Static_Object* object) {
    note("find_new_target", "%d", object ? object->id : -1);
    return 0;
}

void MORAK_InfAIModule::load_learning_file(const char* name) {
    note("load_learning_file", "%s", name ? name : "");
}

const char* MORAK_ResourceAIModule::resource_name(int resource) const {
    static const char* const names[4] = {"Food", "Carbon", "Metal", "Nova"};
    return resource >= 0 && resource < 4 ? names[resource] : "";
}

void MORAK_StrategyAIModule::set_rule_set(const char* name, const char* script_path, const char* script_name) {
    rule_set_ = name ? name : "";
    script_path_ = script_path ? script_path : "";
    script_name_ = script_name ? script_name : "";
    note("set_rule_set", "%s|%s|%s", rule_set_.c_str(), script_path_.c_str(), script_name_.c_str());
}

void MORAK_StrategyAIModule::update() {
    note("update");
}

const VOK_Rule_Error* MORAK_StrategyAIModule::load_ai_script() {
    note("load_ai_script", "%s", script_path_.c_str());
    return nullptr;
}

int MORAK_TacAIModule::get_strategic_number(int n) const {
    return n >= 0 && n < strategic_numbers ? 0 : -1;
}

void MORAK_TacAIModule::detask_unit(int32_t unit_id) {
    note("detask_unit", "%d", unit_id);
}

int MORAK_TacAIModule::handle_notification(int32_t id, int32_t second_id, int code, int c, int d, int e) {
    note("handle_notification", "%d %d %d %d %d %d", id, second_id, code, c, d, e);
    return 0;
}

int MORAK_TacAIModule::test_object(VOK_Static_Object* object) {
    note("test_object", "%d", object ? object->id : -1);
    return 0;
}

int MORAK_TacAIModule::add_to_counter(int key_1, int key_2, int amount) {
    note("add_to_counter", "%d %d %d", key_1, key_2, amount);
    for (Counter& c : counters_) {
        if (c.key_1 != key_1) continue;
        if (c.key_2 != key_2) return 0;
        c.count = static_cast<int32_t>(static_cast<uint32_t>(c.count) + static_cast<uint32_t>(amount));
        return 1;
    }
    return 0;
}

int32_t MORAK_TacAIModule::get_counter(int index) const {
    return index >= 0 && index < counter_count ? counters_[index].count : 0;
}

MORAK_AI_Group* MORAK_TacAIModule::group_of(VOK_Static_Object* object) {
    note("group_of", "%d", object ? object->id : -1);
    return nullptr;
}

void MORAK_TacAIModule::retask_group(MORAK_AI_Group* group) {
    note("retask_group", "%d", group ? group->id : -1);
}

void MORAK_TacAIModule::retarget(VOK_Static_Object* object) {
    note("retarget", "%d", object ? object->id : -1);
}

void MORAK_TacAIModule::release(VOK_Static_Object* object) {
    note("release", "%d", object ? object->id : -1);
}

void MORAK_TacAIModule::lost_unit(VOK_Static_Object* object) {
    note("lost_unit", "%d", object ? object->id : -1);
}

void MORAK_TacAIModule::select_group(const MORAK_AI_Group* group) {
    selected_ = group != nullptr;
    if (group) group_ = *group;
}

// ---- the computer player ----

MORAK_PlayerAI::MORAK_PlayerAI(int number, const char* name, VOK_Player* player, const char* build_list,
                               const char* city_plan, const char* rule_set)
    : number_(number), name_(name ? name : ""), player_(player) {
    // Making it draws nothing: the player's constructor brackets it on the host only.
    calls.push_back("made " + std::to_string(number) + " " + name_ + " " + (build_list ? build_list : "-") + " " +
                    (city_plan ? city_plan : "-") + " " + (rule_set ? rule_set : "-"));
}

void MORAK_PlayerAI::record(const std::string& line) {
    calls.push_back(line);
    VOK_Random::next();
}

void MORAK_PlayerAI::save(VOK_Data_Out& out) const {
    out.i32(updates_);
    out.i32(difficulty_);
}

bool MORAK_PlayerAI::load(VOK_Data_In& in) {
    const int32_t updates = in.i32();
    const int32_t difficulty = in.i32();
    if (!in.failed() && (updates < 0 || difficulty < -1 || difficulty > 4))
        in.fail("a computer player's update count or difficulty out of range");
    if (in.failed()) return false;
    updates_ = updates;
    difficulty_ = difficulty;
    return true;
}

void MORAK_PlayerAI::update() {
    if (updates_ < INT32_MAX) ++updates_;
    record("update");
    strategy.update();
}

void MORAK_PlayerAI::add_object(VOK_Static_Object* object) {
    record("add_object " + std::to_string(object ? object->id : -1));
}

void MORAK_PlayerAI::remove_object(int32_t id) {
    record("remove_object " + std::to_string(id));
}

void MORAK_PlayerAI::apply_difficulty(int difficulty) {
    difficulty_ = difficulty < -1 ? -1 : difficulty > 4 ? 4 : difficulty;
    record("apply_difficulty " + std::to_string(difficulty));
}

void MORAK_PlayerAI::log(const char* text) {
    log_.emplace_back(text ? text : "");
}

void MORAK_PlayerAI::add_tribute(int giver, int resource, int amount) {
    record("add_tribute " + std::to_string(giver) + " " + std::to_string(resource) + " " + std::to_string(amount));
    if (giver >= 0 && giver < 9 && resource >= 0 && resource < 4) tributes_[giver][resource] += static_cast<float>(amount);
}

float MORAK_PlayerAI::get_tribute(int giver, int resource) const {
    return giver >= 0 && giver < 9 && resource >= 0 && resource < 4 ? tributes_[giver][resource] : 0.0f;
}

int MORAK_PlayerAI::handle_notification(int32_t id, int32_t second_id, int code, int c, int d) {
    record("handle_notification " + std::to_string(id) + " " + std::to_string(second_id) + " " +
           std::to_string(code) + " " + std::to_string(c) + " " + std::to_string(d));
    return 0;
}
