/*
 * Keeps the measured processor clock; a result not above zero is measured again.
 */
#include "Engine/foundation/system_info.h"

#include "Platform/system.h"

namespace {
double g_cpu_mhz = 0.0;
}

double measure_cpu_speed() {
    if (g_cpu_mhz > 0.0) return g_cpu_mhz;
    g_cpu_mhz = plat_processor_mhz();
    return g_cpu_mhz;
}
