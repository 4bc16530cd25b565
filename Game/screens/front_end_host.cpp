#include "Game/screens/front_end_host.h"

namespace {
MORAK_Front_End_Host* installed_host = nullptr;
}

MORAK_Front_End_Host* morak_front_end_host() {
    return installed_host;
}

void morak_set_front_end_host(MORAK_Front_End_Host* host) {
    installed_host = host;
}
