#pragma once
// The framing prompt comes from the shipped template "frame-prompt.txt": condition blocks
// ("{{#if name}}...{{/if}}") first, then placeholders ("{{appName}}").
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

enum class PromptLoaderError { resourceMissing, unreadable };

// Placeholder (braces included) to value; matched exactly and case-sensitively.
using PromptValues = std::vector<std::pair<std::string, std::string>>;

std::expected<std::string, PromptLoaderError> loadFramePrompt();
std::string applyPromptCondition(std::string_view templateText, std::string_view name, bool keep);
std::string renderPromptTemplate(std::string_view templateText, const PromptValues& values);
// The first word of at most 40 characters, else "the user".
std::string promptFirstName(const std::optional<std::string>& name);
std::string capitalizeFirstLetter(std::string_view text);

}  // namespace tarvo
