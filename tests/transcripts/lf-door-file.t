# a door file with LF line ends, as Linux boards write it, reads like a CR LF one
door: carol-lf.txt
keys: yq
