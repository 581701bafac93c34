// lumeda: the document viewer.
#include "browser.h"
#include "machine.h"

int main() {
    pc::power_on();
    LUMEDAMAIN();
}
