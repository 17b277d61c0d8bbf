#pragma once

namespace lumora {

// The two sections of the sidebar tree, each with its own project order.
enum class ProjectSection { Private, Public };

inline ProjectSection sectionOf(bool isPrivate)
{
    return isPrivate ? ProjectSection::Private : ProjectSection::Public;
}

} // namespace lumora
