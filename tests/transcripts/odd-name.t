# a name with percent signs and bytes above 127 comes out byte for byte
door: odd-name.txt
keys: \xceq
