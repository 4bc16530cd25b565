#include "Engine/objects/static_object.h"

#include "Engine/data/master_static_object.h"
#include "Engine/world/player.h"

#include <cmath>

VOK_Static_Object::VOK_Static_Object(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_,
                                     float y_, float z_, int)
    : master(master_), owner(owner_), x(x_), y(y_), z(z_) {
    if (master) {
        type_code = master->type_code;
        hit_points = master->hit_points;
    }
}

VOK_Static_Object::~VOK_Static_Object() = default;

void VOK_Static_Object::recycle_in(VOK_Master_Static_Object* master_, VOK_Player* owner_, float x_, float y_,
                                   float z_) {
    master = master_;
    owner = owner_;
    x = x_;
    y = y_;
    z = z_;
    state = 0;
    container = nullptr;
    if (master) hit_points = master->hit_points;
}

int VOK_Static_Object::get_color() const {
    if (culture >= 1 && culture <= 8) return culture;
    return owner ? owner->culture : 0;
}

bool VOK_Static_Object::screen_position(int32_t* pan, int32_t* volume) const {
    if (pan) *pan = 0;
    if (volume) *volume = 0;
    return false;
}

bool VOK_Static_Object::is_healable_kind() const {
    return master && (master->placement_byte & 32) != 0;
}

bool VOK_Static_Object::is_damaged() const {
    return master && hit_points < static_cast<float>(master->hit_points);
}

bool VOK_Static_Object::can_be_healed_by(int player_number) const {
    return is_healable_kind() && is_damaged() && owner && owner->is_ally(player_number) && state == 2 &&
           !container;
}

bool VOK_Static_Object::can_be_repaired_by(int player_number) const {
    return !is_healable_kind() && is_damaged() && owner && owner->is_ally(player_number) && state == 2 &&
           !container && !(master && master->object_class == 42);
}

int VOK_Static_Object::get_work_progress(int* progress) const {
    if (progress) *progress = 0;
    return -1;
}

float VOK_Static_Object::distance_to(const VOK_Static_Object* other) const {
    if (!other) return 3.4028235e38f;
    const float sx1 = master ? master->size_x : 0.0f, sy1 = master ? master->size_y : 0.0f;
    const float sx2 = other->master ? other->master->size_x : 0.0f;
    const float sy2 = other->master ? other->master->size_y : 0.0f;
    float ex = std::fabs(other->x - x) - sx1 - sx2;
    float ey = std::fabs(other->y - y) - sy1 - sy2;
    if (ex < 0.0f) ex = 0.0f;
    if (ey < 0.0f) ey = 0.0f;
    return std::sqrt(ex * ex + ey * ey);
}

int VOK_Static_Object::order_move(VOK_Static_Object*, float, float, float) {
    return 0;
}

int VOK_Static_Object::get_master_id() const {
    return master ? master->id : -1;
}

int VOK_Static_Object::get_master_type_code() const {
    return master ? master->type_code : type_code;
}

int VOK_Static_Object::get_object_class() const {
    return master ? master->object_class : -1;
}

float VOK_Static_Object::get_size_x() const {
    return master ? master->size_x : 0.0f;
}

float VOK_Static_Object::get_size_y() const {
    return master ? master->size_y : 0.0f;
}

int VOK_Static_Object::get_track_visibility() const {
    return master ? master->track_visibility : 0;
}

int VOK_Static_Object::get_visible_list_index() const {
    return master ? master->visible_list_index : 0;
}

int VOK_Static_Object::get_visible_in_fog() const {
    return master ? master->visible_in_fog : 0;
}
