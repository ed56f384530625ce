-- The private session manager links streams to the null sink and opens no device:
-- the machine's sound cards, cameras and Bluetooth stay untouched.
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
