# keys that are no command show the room again: letters, digits, blank, Enter, LF, Escape, NUL, Ctrl-C, 0x80 to 0xFF
door: alice.txt
keys: yxZ5 \r\n\x1b\x00\x03\x80\xe1\xff\x7f
keys: q
