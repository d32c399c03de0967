# A fleet of test hosts for the Ansible role, sourced by scripts/test-fleet and scripts/bench-fleet:
# one sshd on loopback addresses 127.0.0.2 and up, all the same machine, each host with its own
# folder, database, record and engine lock folder.
# Before sourcing set: root (the repository), program (the program the role installs), deb (empty,
# or the Debian package the role installs instead), tmp (a fresh folder, removed by fleet_cleanup).

sshd_pid=    # the listener of the first addresses
sshd_pids=()  # every listener: one sshd takes 16 addresses at most
fleet_cleanup() {
  set +e
  local socket pid
  for socket in "$tmp"/ssh/cp/*; do  # ansible's lingering SSH connections
    [ -S "$socket" ] && ssh -q -o ControlPath="$socket" -O exit fleet 2>/dev/null
  done
  for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
  [ -z "${fleet_debian13_folder:-}" ] || rmdir "$fleet_debian13_folder" 2>/dev/null
  rm -rf "$tmp"
}

# fleet_sshd_config NAME ADDRESS...: the configuration of one sshd listening on ADDRESS... at $port,
# in $tmp/ssh/sshd-NAME.conf, its process number in $tmp/ssh/sshd-NAME.pid.
fleet_sshd_config() {
  local name=$1 address
  shift
  {
    echo "Port $port"
    for address in "$@"; do echo "ListenAddress $address"; done
    cat <<EOF
HostKey $tmp/ssh/host_key
PidFile $tmp/ssh/sshd-$name.pid
AuthorizedKeysFile $tmp/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
MaxStartups 100
Subsystem sftp internal-sftp
EOF
  } >"$tmp/ssh/sshd-$name.conf"
}

# fleet_start_sshd COUNT: SSH servers on 127.0.0.2 .. 127.0.0.(COUNT+1), one port, keys made here;
# the port in $port. Also points Ansible at this fleet's folders, none of the caller's configuration.
fleet_start_sshd() {
  local count=$1 first last n addresses
  mkdir -p /run/sshd "$tmp/ssh" "$tmp/ansible-tmp"
  : >"$tmp/ansible.cfg"
  chmod 700 "$tmp/ssh"
  ssh-keygen -q -t ed25519 -N '' -f "$tmp/ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$tmp/ssh/client_key"
  cp "$tmp/ssh/client_key.pub" "$tmp/ssh/authorized_keys"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.2", 0)); print(s.getsockname()[1])')
  for ((first = 2; first <= count + 1; first += 16)); do
    last=$((first + 15 < count + 1 ? first + 15 : count + 1))
    addresses=()
    for ((n = first; n <= last; n++)); do addresses+=("127.0.0.$n"); done
    fleet_sshd_config "$first" "${addresses[@]}"
    /usr/sbin/sshd -t -f "$tmp/ssh/sshd-$first.conf"
    /usr/sbin/sshd -D -e -f "$tmp/ssh/sshd-$first.conf" 2>"$tmp/ssh/sshd-$first.log" &
    sshd_pids+=($!)
    fleet_wait_for_sshd "$!" "127.0.0.$last" "$tmp/ssh/sshd-$first.log" || return 1
  done
  sshd_pid=${sshd_pids[0]}
  export ANSIBLE_LOCAL_TEMP=$tmp/ansible-tmp ANSIBLE_REMOTE_TEMP=$tmp/ansible-tmp \
         ANSIBLE_SSH_CONTROL_PATH_DIR=$tmp/ssh/cp ANSIBLE_ROLES_PATH=$root/dist/ansible/roles \
         ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_CONFIG=$tmp/ansible.cfg \
         ANSIBLE_PIPELINING=1
}

# fleet_start_debian13_sshd ADDRESS: a host of Debian 13 with Firebird 4: an sshd on ADDRESS at
# $port that runs in the Debian 13 root (scripts/lib/debian13-root.sh, sourced and made by the
# caller), with $tmp seen there at the same path. Needs fleet_start_sshd first.
fleet_start_debian13_sshd() {
  local address=$1 pid
  fleet_sshd_config debian13 "$address"
  mkdir -p "$debian13_root/run/sshd"
  debian13_in_root "$tmp" /usr/sbin/sshd -D -e -f "$tmp/ssh/sshd-debian13.conf" 2>"$tmp/ssh/sshd-debian13.log" &
  # The process that stops the server is the sshd inside, which wrote its number.
  fleet_wait_for_sshd "$!" "$address" "$tmp/ssh/sshd-debian13.log" || return 1
  read -r pid <"$tmp/ssh/sshd-debian13.pid"
  sshd_pids+=("$pid")
  fleet_debian13_folder=$debian13_root$tmp
}

fleet_wait_for_sshd() {  # fleet_wait_for_sshd PID ADDRESS LOG
  local tries=0
  until ssh -q -p "$port" -i "$tmp/ssh/client_key" -o BatchMode=yes -o StrictHostKeyChecking=no \
            -o UserKnownHostsFile="$tmp/ssh/known_hosts" "root@$2" true; do
    tries=$((tries + 1))
    if ! kill -0 "$1" 2>/dev/null || [ "$tries" -gt 100 ]; then
      echo "fleet: sshd does not answer" >&2; cat "$3" >&2; return 1
    fi
    sleep 0.2
  done
}

# make_host NAME: a host's own folder: db/ (the database and its backups), state/ (the role's
# record), bin/ (the program the role installs) and lock/ (the engine's lock folder).
make_host() {
  local h=$tmp/hosts/$1
  mkdir -p "$h/db" "$h/state" "$h/lock"
  FIREBIRD_LOCK=$h/lock "$(dirname "$program")/make-demo-db" "$h/db/client.fdb" >/dev/null
}
# make_debian13_host NAME: make_host's folders, the database made by Firebird 4 in the Debian 13 root.
make_debian13_host() {
  local h=$tmp/hosts/$1
  mkdir -p "$h/db" "$h/state" "$h/lock" "$tmp/bin"
  cp "$(dirname "$program")/make-demo-db" "$tmp/bin/"
  debian13_in_root "$tmp" env FIREBIRD_LOCK="$h/lock" "$tmp/bin/make-demo-db" "$h/db/client.fdb" >/dev/null
}
with_lock() { local h=$tmp/hosts/$1; shift; FIREBIRD_LOCK=$h/lock "$@"; }
# An update run by hand, outside the role: the package is in the database, the record knows nothing.
update_by_hand() {
  with_lock "$1" "$program" --database "$tmp/hosts/$1/db/client.fdb" --delete-backup >/dev/null 2>&1
}

# write_inventory FILE REPORTS HOST:ADDRESS[:DEB]...: the hosts in the group dbupdate_clients, the
# reports gathered in REPORTS; a host with DEB gets that Debian package instead of the fleet's
# program. $host_environment, when set, is added to each host's environment (YAML mapping entries,
# e.g. ", NAME: VALUE").
write_inventory() {
  local file=$1 reports=$2 pair name address host_deb h; shift 2
  {
    cat <<EOF
dbupdate_clients:
  vars:
    ansible_user: root
    ansible_port: $port
    ansible_ssh_private_key_file: $tmp/ssh/client_key
    ansible_ssh_common_args: -o StrictHostKeyChecking=no -o UserKnownHostsFile=$tmp/ssh/known_hosts
    ansible_python_interpreter: /usr/bin/python3
    dbupdate_reports_dir: $reports
EOF
    if [ -n "$deb" ]; then echo "    dbupdate_deb: $deb"; else echo "    dbupdate_program: $program"; fi
    echo "  hosts:"
    for pair in "$@"; do
      IFS=: read -r name address host_deb <<<"$pair"
      h=$tmp/hosts/$name
      cat <<EOF
    $name:
      ansible_host: $address
      dbupdate_database: $h/db/client.fdb
      dbupdate_state_dir: $h/state
EOF
      if [ -n "$host_deb" ]; then
        printf '      dbupdate_deb: %s\n      dbupdate_program: ""\n' "$host_deb"
      elif [ -z "$deb" ]; then
        echo "      dbupdate_install_path: $h/bin/dbupdate"
      fi
      echo "      dbupdate_environment: {FIREBIRD_LOCK: $h/lock${host_environment:-}}"
    done
  } >"$file"
}

# A play of the role alone on every host of the inventory, no stop on a failed host, no facts
# gathered (the role learns the little it needs itself).
write_all_at_once_play() {
  cat >"$1" <<EOF
- name: Update every client database
  hosts: dbupdate_clients
  gather_facts: false
  roles:
    - role: dbupdate
EOF
}
