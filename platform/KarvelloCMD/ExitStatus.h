#pragma once

// The companion program's exit statuses, which the commands that start it read.
// Success is not 0, so a program that is not the companion cannot pass for it.
constexpr int companionSuccess = 19;
constexpr int companionUsageError = 1;
constexpr int companionInputError = 2;
