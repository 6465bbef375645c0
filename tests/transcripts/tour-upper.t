# every one of the 84 room-key outcomes, the three door answers, ? in a room and at the door, then Q
door: alice.txt
keys: YNNEWDUNSEWUDSSUDESEUDNNEWUDSWWSUDNWUDEUDNNEWUDSSSEWUDNENSEUDWWNNEWUDSLSWSWUDNEWUDSEEWWNNSRNSxSQS??
keys: Q
