# A one-node Slurm cluster for a test, from Debian's slurm-wlm and munge
# (sourced; bash). Everything it has is in one folder: munged's key, socket
# and state, slurmctld's state, slurmd's spool, their logs, and slurm.conf,
# which SLURM_CONF names for the commands the test runs (sbatch, ...);
# nothing goes to /etc or /run. Processes are tracked with
# proctrack/linuxproc and tasks started with task/none, so that no cgroups
# are needed (a container has none to give).
#
#   slurm_cluster_start FOLDER  clears FOLDER, starts munged, slurmctld and
#       slurmd and waits until each is ready (by its own word: munged's
#       parent returns once it serves; the other two by their logs). On
#       failure returns 1 with the reason in slurm_why, having ended what
#       it started.
#   slurm_cluster_stop          ends the daemons by their pids and waits
#       for them; the folder, logs included, stays.

# How long a daemon may take to say it is ready before the cluster counts
# as one that cannot start here (it takes well under a second).
slurm_ready_seconds=60
slurm_pids=()
slurm_munged_pid=
slurm_why=

# Waits until LOG holds a line with TEXT, following it as it grows; fails
# once PID has ended or the time is up.
slurm_wait_for_line() {  # LOG TEXT PID
  local log=$1 text=$2 pid=$3 follow status=0
  exec {follow}< <(exec tail -n +1 -F --pid="$pid" "$log" 2>/dev/null)
  local tail_pid=$!
  timeout "$slurm_ready_seconds" grep -q -m1 -F -- "$text" <&"$follow" || status=1
  kill "$tail_pid" 2>/dev/null || true
  exec {follow}<&-
  return $status
}

# A TCP port of the loopback that nothing listens on now.
slurm_free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

slurm_cluster_start() {  # FOLDER
  local dir=$1 tool
  for tool in munged mungekey slurmctld slurmd sbatch; do
    command -v "$tool" >/dev/null || { slurm_why="$tool is not installed (Debian's slurm-wlm and munge)"; return 1; }
  done
  rm -rf "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # munged refuses a key others may read, and a socket folder that others
  # cannot enter.
  mkdir -p "$dir/munge-key" "$dir/munge-socket" "$dir/munge-state" "$dir/ctld-state" "$dir/slurmd-spool" "$dir/log"
  chmod 755 "$dir" "$dir/munge-socket"
  chmod 700 "$dir/munge-key" "$dir/munge-state"
  local socket=$dir/munge-socket/munge.socket
  mungekey --create --keyfile="$dir/munge-key/munge.key" >"$dir/log/mungekey.log" 2>&1 ||
    { slurm_why="mungekey failed: $(cat "$dir/log/mungekey.log")"; return 1; }
  munged --key-file="$dir/munge-key/munge.key" --socket="$socket" --pid-file="$dir/munge-state/munged.pid" \
    --log-file="$dir/log/munged.log" --seed-file="$dir/munge-state/munged.seed" >"$dir/log/munged.out" 2>&1 ||
    { slurm_why="munged did not start: $(cat "$dir/log/munged.out")"; return 1; }
  slurm_munged_pid=$(cat "$dir/munge-state/munged.pid")

  local host ctld_port slurmd_port node
  host=$(hostname -s 2>/dev/null || hostname)
  ctld_port=$(slurm_free_port) && slurmd_port=$(slurm_free_port) ||
    { slurm_why="no free TCP port for the daemons"; slurm_cluster_stop; return 1; }
  # The node as slurmd finds this machine (its CPUs and memory), under a
  # name of the test's own.
  node=$(slurmd -C 2>/dev/null | head -n 1 | sed -E 's/^NodeName=[^ ]+/NodeName=tessival-node NodeAddr=127.0.0.1/')
  [[ $node == NodeName=tessival-node* ]] || { slurm_why="slurmd -C does not describe this machine"; slurm_cluster_stop; return 1; }
  cat >"$dir/slurm.conf" <<EOF
ClusterName=tessival-test
SlurmctldHost=$host(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/ctld-state
SlurmdSpoolDir=$dir/slurmd-spool
SlurmctldPidFile=$dir/ctld-state/slurmctld.pid
SlurmdPidFile=$dir/slurmd-spool/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
$node
PartitionName=tessival-test Nodes=tessival-node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  : >"$dir/log/slurmctld.log"
  : >"$dir/log/slurmd.log"
  # In the foreground, so that they are this shell's children: their pids
  # are known, and waited for.
  slurmctld -D -i >"$dir/log/slurmctld.out" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for_line "$dir/log/slurmctld.log" "Running as primary controller" "$!" ||
    { slurm_why="slurmctld did not start: $(tail -n 5 "$dir/log/slurmctld.out")"; slurm_cluster_stop; return 1; }
  slurmd -D -N tessival-node >"$dir/log/slurmd.out" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for_line "$dir/log/slurmd.log" "slurmd started on" "$!" ||
    { slurm_why="slurmd did not start: $(tail -n 5 "$dir/log/slurmd.out")"; slurm_cluster_stop; return 1; }
  return 0
}

slurm_cluster_stop() {
  local pid
  for pid in "${slurm_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
  if [[ -n $slurm_munged_pid ]]; then
    # Not this shell's child (it made itself a daemon): its end is waited
    # for by its pid.
    kill "$slurm_munged_pid" 2>/dev/null && tail --pid="$slurm_munged_pid" -f /dev/null
    slurm_munged_pid=
  fi
  return 0
}
