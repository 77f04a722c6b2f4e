/* Gathers the linked driver's variables into one range, which LinkedImage resets at each load.
   An inline variable could be taken from another object file instead, so the driver has no mutable ones. */
SECTIONS {
    .driver_data : ALIGN(4) {
        driverDataBegin = .;
        *libq770_driver.a:*(.data .data.* .bss .bss.*)
        . = ALIGN(4);
        driverDataEnd = .;
    }
}
INSERT AFTER .data;
