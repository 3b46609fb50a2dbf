# The account tests that need a real Secret Service run in a private D-Bus session.
if(TARGET test_account)
  add_test(NAME account_keyring
    COMMAND ${CMAKE_SOURCE_DIR}/tests/account/run-keyring.sh $<TARGET_FILE:test_account>)
  set_tests_properties(account_keyring PROPERTIES TIMEOUT 300)
endif()
