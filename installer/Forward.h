#pragma once
// Declarations of the installer's types, for headers that only pass them around.

struct RuleStep;
struct UdevRuleRequest;
