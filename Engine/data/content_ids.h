#pragma once
// Master type ids and object classes of the game data that engine rules single out by number. The
// numbers belong to the data (content/ids.txt says what each one is in the sample content); a rule
// that tests a whole list of ids or classes as one set keeps that list where the rule is.

// Master type ids (VOK_Master_Static_Object::id).
enum VOK_Master_Type_Id : int {
    master_barracks = 12,                 // placed through its stand-in outside the editor
    master_dock = 45,                     // a path to it always takes the grid search
    master_farm = 50,                     // a field
    master_shelter = 82,                  // a worker entering it keeps its load
    master_temple = 104,                  // names from a string range of its own
    master_comm_ctr = 109,                // the main building, drop site of every resource
    master_commander = 434,               // names from a string range of its own
    master_comm_ctr_site = 621,           // buildable while no comm ctr stands; a drop site of that kind
    master_lifted_missile_class_62 = 836, // what class 62 fires at lifted targets
    master_trade_cart = 931,              // refuses guard orders
    master_lifted_missile = 992,          // what master ids 500 and 603 fire at lifted targets
    master_barracks_stand_in = 1232,
};

// Object classes (VOK_Master_Static_Object::object_class).
enum VOK_Object_Class : int {
    object_class_boat = 14,
    object_class_trade_cart = 45,
    object_class_commander = 46,
    object_class_worker = 58, // takes traits and sprites from its graphics set; carries loads
};
