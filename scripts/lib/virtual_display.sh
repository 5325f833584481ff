# Sourced by scripts/test and scripts/bench: the software Vulkan driver, the project's
# capture sound device and a virtual screen on a free display number, which is stopped
# when the sourcing script exits.
#   start_virtual_display <project root>
# exports DISPLAY, VK_ICD_FILENAMES and ALSA_CONFIG_PATH, or returns 1.

start_virtual_display() {
  local root=$1
  export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
  export ALSA_CONFIG_PATH=$root/tests/alsa/capture.conf
  unset WAYLAND_DISPLAY

  local n _
  virtual_display_log=$(mktemp -t xvfb-log.XXXXXX) || return 1
  trap 'kill $virtual_display_pid 2>/dev/null; rm -f "$virtual_display_log"' EXIT
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$virtual_display_log" 2>&1 &
    virtual_display_pid=$!
    # Another program may take the same number at the same moment: the display is ours
    # only if our server is still running once it answers.
    for _ in $(seq 100); do
      kill -0 "$virtual_display_pid" 2>/dev/null || break
      if DISPLAY=:$n xdpyinfo >/dev/null 2>&1; then
        if kill -0 "$virtual_display_pid" 2>/dev/null; then
          export DISPLAY=:$n
          return 0
        fi
        break
      fi
      sleep 0.1
    done
    kill "$virtual_display_pid" 2>/dev/null
    wait "$virtual_display_pid" 2>/dev/null
  done
  echo "no virtual display could be started"
  cat "$virtual_display_log"
  return 1
}
