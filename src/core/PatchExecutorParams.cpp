/*
 * Lists this class's fields, each under its own name, after the properties published by
 * TIniSectionContainer, and reports the database engine by name.
 */
#include "core/PatchExecutorParams.h"

#include "core/StringUtils.h"

namespace tarvel {

std::vector<TPublishedProperty> TPatchExecutorParams::PublishedProperties() {
    // The base list comes first and these are appended in the order written.
    std::vector<TPublishedProperty> properties = TIniSectionContainer::PublishedProperties();
    properties.insert(properties.end(), {
                                            {"FormCaption", FormCaption},
                                            {"VersionCaption", VersionCaption},
                                            {"VersionDetail", VersionDetail},
                                            {"SchemeLogin", SchemeLogin},
                                            {"SchemePassword", SchemePassword},
                                            {"PackagePassword", PackagePassword},
                                            {"ProgName", ProgName},
                                            {"IsNeedVerify", IsNeedVerify},
                                            {"Engine", Engine},
                                        });
    return properties;
}

std::string TPatchExecutorParams::EngineName() const {
    const std::string name = AsciiLowerCase(Engine);
    // An empty Engine counts as "oracle"; anything else is only lowercased, e.g. "PostgreSQL"
    // gives "postgresql".
    return name.empty() ? "oracle" : name;
}

} // namespace tarvel
