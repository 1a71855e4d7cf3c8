# Sourced by StartAgent.sh, RestartAgent.sh and StopAgent.sh from the agent's folder.
# These must match the launch-agent template: its Label and its file name.
label=com.brellix.DataExtractorAgent
plist=com.brellix.DataExtractorAgentInstaller.plist
unit=$label.service

# Prints launchd or systemd when that manager holds the agent of this folder, else nothing.
service_manager() {
    if command -v launchctl >/dev/null 2>&1 && [ -f "$HOME/Library/LaunchAgents/$plist" ] &&
        cmp -s "$plist" "$HOME/Library/LaunchAgents/$plist"; then
        echo launchd
        return
    fi
    case ${XDG_CONFIG_HOME:-} in
    /*) units=$XDG_CONFIG_HOME/systemd/user ;;
    *) units=$HOME/.config/systemd/user ;;
    esac
    if command -v systemctl >/dev/null 2>&1 && [ -f "$units/$unit" ] &&
        cmp -s "$unit" "$units/$unit" && systemctl --user show-environment >/dev/null 2>&1; then
        echo systemd
    fi
}
