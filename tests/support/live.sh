# Shared by the shell tests that run beside a live user manager; sourced, not run. Every wait is
# bounded. The caller sets failures=0 and unit= before it uses fail or pid_of_agent.

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Whether something accepts a connection on 127.0.0.1:PORT.
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Up to 30 s.
wait_for_answer() {
    for _ in $(seq 150); do answers "$1" && return 0; sleep 0.2; done
    return 1
}
# A port that nothing answers on just now, from 20000 to below the range of outgoing
# connections' ports: one of those can be taken by any connection before the agent binds it.
free_port() {
    local port low
    low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)
    [ "${low:-0}" -gt 21000 ] 2>/dev/null || low=32768
    for _ in $(seq 50); do
        port=$(shuf -i "20000-$((low - 1))" -n 1)
        answers "$port" || { echo "$port"; return; }
    done
}
pid_of_agent() { systemctl --user show --property=MainPID --value "$unit" 2>/dev/null; }
