// The one table of the boot rules' words.
#include "rule/boot_rules.h"

namespace {

struct RuleWords {
    BootRule rule;
    const char* name;
    const char* sentence;
};

constexpr RuleWords ruleWords[] = {
    {BootRule::exactly80, "exactly_80h", "it starts an entry only when its boot indicator is exactly 80h"},
    {BootRule::bit7, "bit_7", "it tests only bit 7 of the boot indicator"},
    {BootRule::nonZero, "non_zero", "it takes any non-zero boot indicator as bootable"},
    {BootRule::ignoresIndicator, "ignores_indicator", "it ignores the boot indicator"},
    {BootRule::nextStage, "next_stage", "it leaves the table to a next stage of its own"},
    {BootRule::startsNothing, "starts_nothing", "it starts no partition whatever the boot indicator"},
    {BootRule::noneOfThese, "none_of_these", "it follows none of the simple rules of the boot indicator"},
    {BootRule::undecided, "undecided", "its rule cannot be told: a trace was undecided"},
    {BootRule::notMeasured, "not_measured",
     "its rule cannot be measured: the trace of the sector as it is was cut off by a limit"},
    {BootRule::noEntry, "no_entry", "it has no used entry to try"},
};
static_assert(sizeof ruleWords / sizeof ruleWords[0] == bootRuleCount, "words for every rule");

constexpr bool inOrder()
{
    for (int k = 0; k < bootRuleCount; ++k)
        if ((int)ruleWords[k].rule != k)
            return false;
    return true;
}
static_assert(inOrder(), "the table lists the rules in their order");

const RuleWords& wordsOf(BootRule rule)
{
    const int index = (int)rule;
    return ruleWords[index >= 0 && index < bootRuleCount ? index : (int)BootRule::undecided];
}

}  // namespace

const char* bootRuleName(BootRule rule) { return wordsOf(rule).name; }

const char* bootRuleSentence(BootRule rule) { return wordsOf(rule).sentence; }
