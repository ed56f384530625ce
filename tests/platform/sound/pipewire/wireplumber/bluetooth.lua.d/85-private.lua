-- No Bluetooth devices in the private session manager.
bluez_monitor.enabled = false
