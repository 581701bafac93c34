// carvolt: upgrades a release-5.0 menu executable to release 5.2.
#include "driver.h"
#include "machine.h"

int main() {
    pc::power_on();
    RUNUPGRADE();
}
