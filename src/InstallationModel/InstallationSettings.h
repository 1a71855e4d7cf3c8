#pragma once

#include <QString>
#include <optional>

// A setting: absent until a page or the unattended plan sets it, then a text that may be empty.
using Text = std::optional<QString>;

// What the user chose, as one value: the record keeps it, the pages validate and fill it, the
// unattended plan builds it. Passwords are part of it but never leave the process except
// through the agent's import command.
struct InstallationSettings {
    Text installationPath;
    Text portValue;
    Text vendorValue;
    Text kestruneDriverPathValue;
    Text workingDirectoryValue;
    Text path1Value;
    Text path2Value;
    bool useSSL = false;
    Text trustStorePathValue;
    Text trustStorePasswordValue;
    Text keyStoreValue;
    Text keyStorePasswordValue;
    Text certificateNameValue;
    bool useAgentName = false;
    Text agentNameValue;

    friend bool operator==(const InstallationSettings&, const InstallationSettings&) = default;
};
