#pragma once
// System queries for the engine.

// The processor clock in MHz, from a short measurement taken once per run (no priority change, no
// busy loop). Later calls return the kept value.
double measure_cpu_speed();
