// The batch: the menus named on the command line upgraded one after
// another without the dialogue, or only checked (a dry run).
#pragma once

#include <span>
#include <string>

// Upgrades (DRYRUN: checks) each menu in turn and stops: exit code 0 when
// every menu was upgraded (could be), 7 when any failed, the error number
// when a fatal file error stopped the batch. The progress lines go to
// standard output, the failures to standard error, each naming its menu.
[[noreturn]] void RUNBATCH(std::span<const std::string> MENUS, bool DRYRUN);
