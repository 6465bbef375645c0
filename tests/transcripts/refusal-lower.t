# n refuses too; the keys after it are never read
door: alice.txt
keys: nyyy
